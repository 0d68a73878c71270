// The reference of the start-up benchmark for what the start-up order asks of the program: the
// same windows as bench/barenotes.cpp (one line of the file named on the command line per window,
// "left top width height colour" in pixels), and before them what the program must have done
// when its notes appear: the libraries it links loaded (Widgets, Network, PrintSupport, SQLite),
// a tray icon with a menu shown, and a listener on the port of TAVLIN_PORT (else 5998). Nothing
// of the program's own work (no store, no labels, no placement): the toolkit's and the window
// system's share of a start in that order.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QPrintDialog>
#include <QRegion>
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

    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::vector<std::unique_ptr<QWidget>> windows;
    while (!file.atEnd()) {
        const QList<QByteArray> f = file.readLine().simplified().split(' ');
        if (f.size() < 5) {
            continue;
        }
        const int left = f[0].toInt();
        const int top = f[1].toInt();
        const int w = f[2].toInt();
        const int h = f[3].toInt();
        const int colour = f[4].toInt();
        auto window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::Tool);
        window->setAutoFillBackground(true);
        QPalette pal = window->palette();
        pal.setColor(QPalette::Window,
                     QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
        window->setPalette(pal);
        window->setGeometry(left, top, w, h);
        QPolygon shape;
        shape << QPoint(w, h - 30) << QPoint(w - 16, h - 2) << QPoint(w - 19, h) << QPoint(0, h)
              << QPoint(0, 0) << QPoint(w, 0);
        window->setMask(QRegion(shape, Qt::OddEvenFill));
        windows.push_back(std::move(window));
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
