#pragma once

#include <QAbstractSocket>
#include <QString>

// What the user reads for an error of a socket or the listener. Qt's own errorString() is
// English unless Qt's translation package is installed (it is not on every system, and a
// translation of Qt knows nothing of our wording): every error is told in our own German text.
QString socketErrorText(QAbstractSocket::SocketError error);
