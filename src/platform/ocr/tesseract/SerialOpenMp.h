#pragma once

// Runs the OpenMP parallel regions of the Tesseract library on the calling
// thread by a plain call, for threads that asked for it (OnThisThread).
//
// With a team of one thread (OMP_THREAD_LIMIT=1, or no active parallel
// levels) the OpenMP runtime still starts and ends a team for every region:
// it allocates the team, and its closing barrier makes a futex system call
// even with nobody to wake. The line recognizer enters a region for every
// step along every text line, about 100,000 per 1080p page, which cost a
// fifth of the page's CPU time. The regions Tesseract uses (parallel loops
// and sections) give the same result run in order by one thread, which is
// what a team of one does.
//
// install() points Tesseract's imports of the runtime's entry points at
// stand-ins that make the plain call on such a thread and hand every other
// call on to the runtime, so an engine that wants the runtime's threads
// still gets them.
namespace SerialOpenMp {

// Once per process; false when Tesseract's imports could not be rebound
// (then every region goes through the runtime as before).
bool install();

// While one lives on a thread (and `enabled`), the regions that thread
// enters run by a plain call.
class OnThisThread {
public:
    explicit OnThisThread(bool enabled);
    ~OnThisThread();
    OnThisThread(const OnThisThread &) = delete;
    OnThisThread &operator=(const OnThisThread &) = delete;

private:
    bool m_enabled;
};

}  // namespace SerialOpenMp
