// A "jp2" Qt image plugin for the tests: it claims JPEG 2000 data and reads
// every such picture as one flat colour, so a test sees at once whether Qt
// was handed JPEG 2000 data in the program's process.

#include <QImage>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QIODevice>

namespace {

bool is_jpeg2000_data(QIODevice* device) {
    if (!device) return false;
    const QByteArray start = device->peek(12);
    return start == QByteArray("\x00\x00\x00\x0c" "jP  \r\n\x87\n", 12) || start.startsWith("\xff\x4f\xff\x51");
}

class StandInHandler : public QImageIOHandler {
public:
    bool canRead() const override {
        if (!is_jpeg2000_data(device())) return false;
        setFormat("jp2");
        return true;
    }
    bool read(QImage* image) override {
        device()->readAll();
        QImage flat(16, 16, QImage::Format_RGB32);
        flat.fill(QColor(255, 0, 255));
        *image = flat;
        return true;
    }
};

}  // namespace

class Jp2StandInPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "jp2.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
        if (format == "jp2") return CanRead;
        if (format.isEmpty() && is_jpeg2000_data(device)) return CanRead;
        return {};
    }
    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
        auto* handler = new StandInHandler;
        handler->setDevice(device);
        handler->setFormat(format.isEmpty() ? QByteArray("jp2") : format);
        return handler;
    }
};

#include "Jp2StandInPlugin.moc"
