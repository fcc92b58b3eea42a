#include "view/MonitorProfile.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// A reply of xcb's, freed with free().
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// Only on the xcb platform: the offscreen one answers as an X11
// application too, for its GLX context, without being on any screen.
xcb_connection_t* x11_connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t root_window(xcb_connection_t* connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_atom_t atom_named(xcb_connection_t* connection, const QByteArray& name, bool only_if_exists = true) {
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, only_if_exists, uint16_t(name.size()), name.constData()),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

constexpr int WATCHED_SCREENS = 8;

QByteArray property_name(int screen) {
    return screen > 0 ? QByteArrayLiteral("_ICC_PROFILE_") + QByteArray::number(screen) : QByteArrayLiteral("_ICC_PROFILE");
}

// The property's bytes, read whole (a profile runs to a few kilobytes, a
// LUT-based one to some hundreds).
QByteArray root_property(xcb_connection_t* connection, const QByteArray& name) {
    const xcb_atom_t atom = atom_named(connection, name);
    if (atom == XCB_ATOM_NONE) return {};
    constexpr uint32_t MAX_WORDS = 16 * 1024 * 1024 / 4;
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, root_window(connection), atom, XCB_GET_PROPERTY_TYPE_ANY,
                                                0, MAX_WORDS),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 8) return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

}  // namespace

MonitorProfile::MonitorProfile(QWidget* window) : QObject(window), _window(window) {
    xcb_connection_t* connection = x11_connection();
    if (!connection) return;
    // Property changes on the root window come only to clients that ask.
    const xcb_window_t root = root_window(connection);
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr), &std::free);
    const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    // The names to listen for, known once: the root window sees many other
    // property changes, which must cost nothing.
    for (int screen = 0; screen < WATCHED_SCREENS; ++screen) {
        _atoms.append(atom_named(connection, property_name(screen), false));
    }
    qGuiApp->installNativeEventFilter(this);
    window->installEventFilter(this);
}

MonitorProfile::~MonitorProfile() {
    if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

QByteArray MonitorProfile::profile() const {
    xcb_connection_t* connection = x11_connection();
    if (!connection) return {};
    const int screen = std::max(0, int(QGuiApplication::screens().indexOf(_window->screen())));
    return root_property(connection, property_name(screen));
}

bool MonitorProfile::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    xcb_connection_t* connection = x11_connection();
    if (!connection || notify->window != root_window(connection)) return false;
    if (_atoms.contains(notify->atom)) Q_EMIT changed();
    return false;
}

bool MonitorProfile::eventFilter(QObject* watched, QEvent* event) {
    // The native window exists from the first show; from then on its moves
    // between screens are told.
    if (watched == _window && event->type() == QEvent::Show && !_watching_screen && _window->windowHandle()) {
        _watching_screen = true;
        connect(_window->windowHandle(), &QWindow::screenChanged, this, &MonitorProfile::changed);
    }
    return QObject::eventFilter(watched, event);
}
