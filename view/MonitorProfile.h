#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QList>
#include <QObject>

class QWidget;

// The ICC profile of the monitor `window` is on, as the ICC Profiles in X
// convention publishes it: the root window's _ICC_PROFILE property
// (_ICC_PROFILE_{n} for screen n > 0). Empty where there is none, or
// outside X11. Watches the property and the window's moves between
// screens and says when the profile may have changed.
class MonitorProfile : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit MonitorProfile(QWidget* window);
    ~MonitorProfile() override;

    QByteArray profile() const;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _window;
    bool _watching_screen = false;
    QList<quint32> _atoms;
};
