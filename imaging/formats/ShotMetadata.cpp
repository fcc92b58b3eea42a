/*
 * Gathers the shot details from an image's embedded EXIF, adding its ICC profile's description
 * when one can be given.
 */
#include "imaging/ShotMetadata.h"

#include "imaging/formats/ExifReader.h"
#include "imaging/formats/IccDescription.h"
#include "imaging/vips/ImageInspection.h"

QVariantMap shot_metadata(const RasterImage& image) {
    QVariantMap metadata = exif_shot_metadata(embedded_exif(image));
    if (const auto description = icc_description(embedded_icc_profile(image))) {
        metadata.insert(shot::COLOR_PROFILE, *description);
    }
    return metadata;
}
