// The desktop around the program: its notification area and its file manager.
#include "platform/ui/ui_internal.h"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QUrl>

namespace {

// One icon in the notification area, made when the first message is shown.
int trayMessage(const char* title, const char* text) {
    // Returns 0 before the application starts or when there is no tray; the icon is made once,
    // kept in the static and parented to qApp.
    if (!ui::started() || !QSystemTrayIcon::isSystemTrayAvailable()) return 0;
    static QSystemTrayIcon* tray = nullptr;
    if (!tray) {
        tray = new QSystemTrayIcon(qApp);
        QIcon icon = QApplication::windowIcon();
        // Falls back to the style's warning icon when the program set no window icon.
        if (icon.isNull()) icon = qApp->style()->standardIcon(QStyle::SP_MessageBoxWarning);
        tray->setIcon(icon);
        tray->show();
    }
    // The icon stays shown even where messages are unsupported; the result is then 0.
    if (!QSystemTrayIcon::supportsMessages()) return 0;
    tray->showMessage(ui::fromUtf8(title), ui::fromUtf8(text), QSystemTrayIcon::Warning);
    return 1;
}

NotificationHandler g_notify = trayMessage;

} // namespace

int ShowDesktopNotification(const char* title, const char* text) {
    // A null title or text is passed on as an empty string, so no handler sees null.
    return g_notify(title ? title : "", text ? text : "");
}

NotificationHandler SetNotificationHandler(NotificationHandler handler) {
    // The built-in tray handler is returned as nullptr, and nullptr restores it, so passing back
    // the returned value undoes a replacement.
    NotificationHandler old = g_notify == trayMessage ? nullptr : g_notify;
    g_notify = handler ? handler : trayMessage;
    return old;
}

int OpenFolderInDesktop(const char* path) {
    if (!ui::started()) return UIE_NOT_STARTED;
    const QString host = ui::hostPath(path);
    if (host.isEmpty()) return UIE_FILE_NOT_FOUND;
    // A failed open gives the same code as a path that could not be mapped.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(host)) ? 0 : UIE_FILE_NOT_FOUND;
}
