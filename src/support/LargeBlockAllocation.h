#pragma once

// Large blocks (video frames, encoder buffers, decoded pictures) are given
// their own mappings by the C library's allocator, so freeing one returns
// its pages to the system at once.
//
// Left to itself the allocator raises its large-block threshold each time
// such a block is freed (up to 32 MiB), so from the second take on the
// frames of a 1080p recording come from the capture and encoder threads'
// heaps instead. There they outlive the take: what is freed in the middle
// of a heap is only given back page by page by a trim, and the encoder's
// buffers ask for transparent huge pages, which keep whole 2 MiB pages of a
// freed heap resident. Fixing the threshold stops the rise. Applied once
// per process; later calls do nothing.
namespace LargeBlockAllocation {

// Blocks of this size or more get mappings of their own: a 720p picture
// (1.4 MiB as YUV 4:2:0) and everything larger.
inline constexpr int kOwnMappingBytes = 1024 * 1024;

// True when the allocator took the setting (always true after the first
// successful call).
bool keepLargeBlocksMapped();

}  // namespace LargeBlockAllocation
