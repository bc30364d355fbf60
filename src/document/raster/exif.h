// What stamping needs of an image's EXIF data (a JPEG's APP1 segment, a
// PNG's eXIf chunk): the orientation in which the picture is seen and the
// resolution it records, read from the first image directory of the TIFF
// structure, every offset checked against the data's end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvarion::document {

struct ExifFacts {
    int orientation = 1;       // 1 to 8, as TIFF numbers them; 1 when absent or not one of them
    double dpiX = 0, dpiY = 0;  // dots per inch along the stored rows and columns; 0: none recorded
};

// The facts of a TIFF structure ("II*\0" or "MM\0*" and what follows);
// defaults for data that is not one.
ExifFacts readExif(const uint8_t* tiff, std::size_t size);

// The same for a JPEG APP1 segment's data, which begins "Exif\0\0".
ExifFacts readExifSegment(const uint8_t* data, std::size_t size);

}  // namespace kelvarion::document
