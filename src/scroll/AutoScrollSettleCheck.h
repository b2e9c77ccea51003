#pragma once

#include "scroll/AutoScrollDriver.h"

#include <optional>

struct AutoScrollRun;

// A step's frame checked against how far its clicks should have moved the
// page, where frames come late (a desktop's screen cast under load): a page
// on its way (a browser's smooth scrolling) can look at rest between two
// late frames, and taking it so would split the step's travel over two
// steps, the second too long to keep an overlap.
namespace AutoScrollSettleCheck {

// While the rows of `settled` show the page moved short of `commanded`
// pixels since the last kept frame, it is watched again for longer
// (AutoScrollDriver::settleLonger) until it moves no further: the page's end
// and a page that moves less than asked stay as they are, after one longer
// wait. Where each grab reads the screen, or without a command, `settled`
// as it is.
AutoScrollDriver::Settled untilCommanded(AutoScrollRun &run, AutoScrollDriver::Settled settled,
                                         std::optional<int> commanded);

}  // namespace AutoScrollSettleCheck
