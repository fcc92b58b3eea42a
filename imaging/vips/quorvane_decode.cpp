// quorvane-decode: the program's decoding helper, and the one process the
// program ever starts.
//
// Why a process: the decoders libvips itself does not trust with hostile
// files, JPEG 2000 (OpenJPEG) and JPEG XL (libjxl), and Qt's readers for the
// rarer formats (Netpbm, TGA, XBM, XPM, WBMP ...) are still formats users
// bring. A fault in one of them, such as libvips 8.14's JPEG 2000 loader
// writing past its memory on a public test file, would end the program and
// every unsaved edit with it; here it ends this process, and the program
// shows an error box. The program starts it under limits on memory,
// processor and wall-clock time, so a file that makes a decoder run away
// ends here too.
//
// Started by the program only, with its arguments by position (nothing is
// parsed as an option):
//   quorvane-decode file PATH   decode the file at PATH as the program would
//   quorvane-decode jpeg2000    decode the JPEG 2000 data on standard input
// Writes one reply to standard output (imaging/vips/HelperReply.h): the image, or
// the refusal's message. Exit status 0 after a reply, HELPER_OUT_OF_MEMORY
// when memory ran out, 2 when started the wrong way.

#include "imaging/ImageDecoder.h"
#include "imaging/formats/Jpeg2000Entry.h"
#include "imaging/vips/DecodeHelper.h"
#include "imaging/vips/HelperReply.h"
#include "imaging/vips/VipsRuntime.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <new>

int main(int argc, char** argv) {
    const bool file = argc == 3 && std::strcmp(argv[1], "file") == 0;
    const bool jpeg2000 = argc == 2 && std::strcmp(argv[1], "jpeg2000") == 0;
    if (!file && !jpeg2000) {
        std::fputs("quorvane-decode is Quorvane's decoding helper; the program starts it itself.\n", stderr);
        return 2;
    }
    const QString path = file ? QFile::decodeName(argv[2]) : QString();
    // Qt finds its image plugins through the application object; it sees
    // none of the arguments.
    int qt_argc = 1;
    QCoreApplication application(qt_argc, argv);

    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered)) return 2;
    try {
        allow_helper_loaders();
        if (file) {
            write_image_reply(out, decode_image_in_this_process(path));
        } else {
            QFile in;
            if (!in.open(stdin, QIODevice::ReadOnly)) return 2;
            write_image_reply(out, decode_jpeg2000_in_this_process(in.readAll()));
        }
    } catch (const std::bad_alloc&) {
        return HELPER_OUT_OF_MEMORY;
    } catch (const std::exception& error) {
        write_refusal_reply(out, QString::fromUtf8(error.what()));
    }
    return 0;
}
