#pragma once

#include "scroll/AutoScrollDriver.h"
#include "scroll/WheelTravel.h"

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
// wait. Where each grab reads the screen, only a step whose rows fit the
// command as well as a shorter travel is watched again; without a command,
// `settled` as it is.
AutoScrollDriver::Settled untilCommanded(AutoScrollRun &run, AutoScrollDriver::Settled settled,
                                         std::optional<int> commanded);

// Whether rows that show the page moved short of `commanded` were grabbed
// with the scrollbar's thumb well clear of its track's end (more than a
// quarter of the track below it): the page had room to go on, and a
// browser under load can hold its smooth scrolling still on the way for
// longer than the settle's stillness. Such a step is watched again where
// each grab reads the screen too (at the page's end the thumb stands at the
// track's end, and no time is spent there).
bool farShortMidPage(const WheelTravel::Evidence &e, int commanded, const std::optional<ScrollbarGauge::Thumb> &thumb);

// The first probe, before any click's size is known: where frames come
// late, a page that moved is watched again for longer (while it moves on,
// a few rounds at most), since a split there (2 px of a 120-px click seen
// at rest) would leave the click's size unclear and the run one click a
// step. The watch is sized on the pauses seen between the page's frames
// only: how late its click showed (a browser's first scroll under load) says nothing of
// how long the page may hold still on its way. Where each grab reads the
// screen, `settled` as it is.
AutoScrollDriver::Settled untilHeld(AutoScrollRun &run, AutoScrollDriver::Settled settled);

}  // namespace AutoScrollSettleCheck
