#pragma once

// The processors this process may run on: its CPU affinity (taskset, a
// container's or a service's CPU set), not every processor online, which is
// what std::thread::hardware_concurrency() counts on Linux. Work split into
// more parts than this only adds the parts' overhead. At least 1.
int usableProcessors();
