#pragma once

#include <QImage>

// Captures come from the screen without an alpha channel (32-bit pixels whose
// fourth byte is padding). Qt takes that byte as opaque in most places but
// copies it as it is where it blits without conversion, so padding the X
// server left at zero would turn into transparency in an export. Grabs come
// opaque already (the capture pads them where it reads them); this mends
// images from elsewhere.
namespace OpaqueImage {

// The image with the padding byte of every 32-bit pixel without alpha set to
// 0xff. Returns the image itself (shared, not copied) when there is nothing
// to mend or its pixels carry a real alpha channel.
QImage withOpaquePadding(QImage image);

}  // namespace OpaqueImage
