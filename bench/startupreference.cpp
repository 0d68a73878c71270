// The reference of the start-up benchmark for what the start-up order asks of the program: the
// same windows as bench/barenotes.cpp (one line of the file named on the command line per window,
// "left top width height colour" in pixels), and before them what the program must have done
// when its notes appear: the libraries it links loaded (Widgets, Network, PrintSupport, SQLite),
// a tray icon with a menu shown, and a listener on the port of TAVLIN_PORT (else 5998). Nothing
// of the program's own work (no store, no labels, no placement): the toolkit's and the window
// system's share of a start in that order.
#include "barewindows.h"
#include <QAction>

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {

// An icon drawn here, as the program draws its tray icon from a resource picture.
QIcon trayPicture()
{
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setBrush(QColor(255, 255, 160));
    painter.drawRect(2, 2, 17, 17);
    return QIcon(pixmap);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s geometry-file\n", argv[0]);
        return 2;
    }
    // The libraries the program links and that nothing else here needs stay loaded: SQLite
    // opened in memory, the print support's meta-object touched.
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    [[maybe_unused]] const QMetaObject* printSupport = &QPrintDialog::staticMetaObject;

    std::vector<std::unique_ptr<QWidget>> windows;
    if (!readBareWindows(argv[1], windows)) {
        return 2;
    }

    // The tray icon with its menu, as many items as the program's.
    QMenu menu;
    for (const char* item :
         {"Neue Notiz...", "Notizen suchen...", "Notizen drucken...", "Notizen exportieren...",
          "Notizen importieren...", "Notizen per E-Mail versenden...",
          "Notizen im Netzwerk versenden...", "Netzwerk-Adressbuch...", "Alle Notizen minimieren",
          "Gelöschte Notiz wiederherstellen...", "Sicherung wiederherstellen...",
          "Beim Anmelden starten", "Hilfe", "Info...", "Beenden"}) {
        menu.addAction(QString::fromUtf8(item));
    }
    QSystemTrayIcon tray(trayPicture());
    tray.setToolTip(QStringLiteral("Tavlin 1.6"));
    tray.setContextMenu(&menu);
    tray.show();

    // The listener.
    bool ok = false;
    const uint port = qEnvironmentVariable("TAVLIN_PORT").toUInt(&ok);
    QTcpServer listener;
    listener.listen(QHostAddress::Any, ok && port <= 65535 ? static_cast<quint16>(port) : 5998);

    for (const auto& window : windows) {
        window->show();
        window->raise();
    }
    const int result = QApplication::exec();
    sqlite3_close(db);
    return result;
}
