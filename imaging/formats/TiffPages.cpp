/*
 * Writes pages of different sizes into one TIFF through libtiff, one directory per page, into a
 * temporary file that is then read back whole. For each page, sample_layout() maps the libvips
 * band format to bits and sample kind, and write_page() sets that page's tags, writes its rows and
 * closes its directory. kept_tiff_schemes() pairs each kept compression name with its libvips and
 * libtiff codes. Cancellation is checked between pages.
 */
#include "imaging/formats/TiffPages.h"

#include "imaging/ImagingError.h"
#include "imaging/WorkControl.h"
#include "imaging/formats/TiffFile.h"

#include <QDir>
#include <QTemporaryFile>
#include <memory>
#include <tiffio.h>

namespace {

constexpr double MM_PER_INCH = 25.4;


struct SampleLayout {
    uint16_t bits = 8;
    uint16_t format = SAMPLEFORMAT_UINT;
};

// Complex formats, and any format not listed, throw instead of writing samples libtiff would
// misread.
SampleLayout sample_layout(VipsBandFormat format) {
    switch (format) {
    case VIPS_FORMAT_UCHAR: return {8, SAMPLEFORMAT_UINT};
    case VIPS_FORMAT_CHAR: return {8, SAMPLEFORMAT_INT};
    case VIPS_FORMAT_USHORT: return {16, SAMPLEFORMAT_UINT};
    case VIPS_FORMAT_SHORT: return {16, SAMPLEFORMAT_INT};
    case VIPS_FORMAT_UINT: return {32, SAMPLEFORMAT_UINT};
    case VIPS_FORMAT_INT: return {32, SAMPLEFORMAT_INT};
    case VIPS_FORMAT_FLOAT: return {32, SAMPLEFORMAT_IEEEFP};
    case VIPS_FORMAT_DOUBLE: return {64, SAMPLEFORMAT_IEEEFP};
    default: throw ImagingError(QStringLiteral("cannot write complex samples as TIFF pages"));
    }
}

// `number` is zero-based and `count` is the total; both go into the page-number tag.
void write_page(TIFF* tiff, const vips::VImage& page, int number, int count, int tiff_scheme, const TiffMessages& messages) {
    if (page.interpretation() == VIPS_INTERPRETATION_LAB || page.interpretation() == VIPS_INTERPRETATION_LABS) {
        throw ImagingError(QStringLiteral("cannot write LAB pages of different sizes as TIFF"));
    }
    const SampleLayout layout = sample_layout(page.format());
    const int bands = page.bands();
    // CMYK needs both the interpretation and at least four bands; otherwise three or more bands
    // count as RGB and fewer as grey. For example, grey plus alpha gives colours 1 and one extra
    // sample, and CMYK plus alpha gives colours 4 and one extra.
    const bool cmyk = page.interpretation() == VIPS_INTERPRETATION_CMYK && bands >= 4;
    const int colours = cmyk ? 4 : bands >= 3 ? 3 : 1;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(page.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(page.height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(bands));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, layout.format);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, cmyk ? PHOTOMETRIC_SEPARATED
                                                 : colours == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    if (cmyk) TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    if (bands > colours) {
        // The band after the colours is alpha when libvips says so, as it
        // is for every mode the program names with an "A".
        std::vector<uint16_t> extra(size_t(bands - colours), EXTRASAMPLE_UNSPECIFIED);
        // Only the first extra sample can be marked as unassociated alpha; any others stay
        // unspecified.
        if (page.has_alpha()) extra.front() = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(extra.size()), extra.data());
    }
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(tiff_scheme));
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(page.xres() * MM_PER_INCH));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(page.yres() * MM_PER_INCH));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(number), uint16_t(count));
    // The profile blob is passed only when the page carries one; otherwise the page has no ICC
    // tag.
    if (page.get_typeof(VIPS_META_ICC_NAME) != 0) {
        size_t length = 0;
        const void* profile = page.get_blob(VIPS_META_ICC_NAME, &length);
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(length), profile);
    }
    // With 0, libtiff picks its own default strip height for this row size.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));

    size_t length = 0;
    // The whole page is rendered to one buffer, and g_free releases it on every return or throw.
    const std::unique_ptr<void, void (*)(void*)> pixels(page.write_to_memory(&length), g_free);
    // Rows are packed, so a row is the total length over the height: a 1000×800 8-bit RGB page is
    // 2,400,000 / 800 = 3000 bytes.
    const size_t row_bytes = length / size_t(page.height());
    auto* rows = static_cast<unsigned char*>(pixels.get());
    for (int y = 0; y < page.height(); ++y) {
        if (TIFFWriteScanline(tiff, rows + row_bytes * size_t(y), uint32_t(y), 0) < 0) {
            // The page is counted from one in the message, and libtiff's own first complaint
            // follows it.
            throw ImagingError(QStringLiteral("cannot write TIFF page %1: %2").arg(number + 1).arg(messages.first));
        }
    }
    // This ends the current page's directory, so the next page's tags start a fresh one.
    if (!TIFFWriteDirectory(tiff)) {
        throw ImagingError(QStringLiteral("cannot write TIFF page %1: %2").arg(number + 1).arg(messages.first));
    }
}

}  // namespace

const std::vector<TiffScheme>& kept_tiff_schemes() {
    // The static is built once, on first call, and shared afterwards.
    static const std::vector<TiffScheme> schemes{
        {"none", VIPS_FOREIGN_TIFF_COMPRESSION_NONE, COMPRESSION_NONE},
        {"lzw", VIPS_FOREIGN_TIFF_COMPRESSION_LZW, COMPRESSION_LZW},
        {"deflate", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE, COMPRESSION_ADOBE_DEFLATE},
        {"packbits", VIPS_FOREIGN_TIFF_COMPRESSION_PACKBITS, COMPRESSION_PACKBITS},
        {"zstd", VIPS_FOREIGN_TIFF_COMPRESSION_ZSTD, COMPRESSION_ZSTD},
    };
    return schemes;
}

QByteArray tiff_of_pages(const std::vector<vips::VImage>& pages, int tiff_scheme) {
    // libtiff writes a file; a private one of ours, read back whole, so the
    // target itself is only ever written at once.
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("quorvane-pages-XXXXXX.tif")));
    // Opening creates the file, so fileName() names a real path that libtiff can open again.
    if (!file.open()) throw ImagingError(QStringLiteral("cannot make a temporary file for TIFF pages"));
    TiffMessages messages;
    {
        // The handle lives in its own scope so that TIFFClose runs before the file is read back.
        const TiffHandle tiff = open_tiff_file(file.fileName(), "w", messages);
        if (!tiff) throw ImagingError(QStringLiteral("cannot write TIFF pages: %1").arg(messages.first));
        for (size_t index = 0; index < pages.size(); ++index) {
            // The check runs before every page after the first.
            if (index > 0) stop_if_cancelled();
            write_page(tiff.get(), pages[index], int(index), int(pages.size()), tiff_scheme, messages);
        }
    }
    // libtiff wrote through its own open of the path, so this handle rewinds and reads what it
    // wrote.
    file.seek(0);
    return file.readAll();
}
