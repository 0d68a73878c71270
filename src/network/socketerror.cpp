/*
 * Turns a Qt socket error code into one sentence that can go straight into a message box. The
 * result depends on the code alone: no socket is read and no state is kept, so host, port and
 * system error number do not appear in it. The German literals are both the lookup keys for a
 * translation and the text returned when no translator has one.
 */
#include "network/socketerror.h"

#include <QCoreApplication>

// A free function has no tr(), so each text goes through translate() with the context
// "SocketError". Changing that context or a literal detaches the translations stored under it.
QString socketErrorText(QAbstractSocket::SocketError error)
{
    // There is no default label, so a compiler that checks enum switches can point out an
    // enumerator without a text.
    switch (error) {
    // A refusal does not reveal its cause, so the text names two likely ones.
    case QAbstractSocket::ConnectionRefusedError:
        return QCoreApplication::translate(
            "SocketError",
            "Der Empfänger hat die Verbindung abgelehnt (auf dem Computer läuft kein "
            "Tavlin, oder eine Firewall sperrt den Port).");
    case QAbstractSocket::RemoteHostClosedError:
        return QCoreApplication::translate("SocketError",
                                           "Der Empfänger hat die Verbindung beendet.");
    case QAbstractSocket::HostNotFoundError:
        return QCoreApplication::translate("SocketError", "Der Computer wurde nicht gefunden.");
    case QAbstractSocket::SocketAccessError:
        return QCoreApplication::translate("SocketError",
                                           "Der Zugriff auf das Netzwerk wurde verweigert.");
    case QAbstractSocket::SocketResourceError:
        return QCoreApplication::translate(
            "SocketError", "Dem System fehlen die Mittel für eine weitere Netzwerkverbindung.");
    case QAbstractSocket::SocketTimeoutError:
        return QCoreApplication::translate("SocketError",
                                           "Die Zeit für die Netzwerkverbindung ist abgelaufen.");
    case QAbstractSocket::DatagramTooLargeError:
        return QCoreApplication::translate("SocketError", "Das Datenpaket ist zu groß.");
    case QAbstractSocket::NetworkError:
        return QCoreApplication::translate(
            "SocketError",
            "Das Netzwerk ist nicht erreichbar oder die Verbindung ist abgebrochen.");
    // This and the next case concern the local address a socket or listener binds to, not the
    // recipient's.
    case QAbstractSocket::AddressInUseError:
        return QCoreApplication::translate(
            "SocketError", "Die Adresse wird bereits von einem anderen Programm verwendet.");
    case QAbstractSocket::SocketAddressNotAvailableError:
        return QCoreApplication::translate("SocketError",
                                           "Die Adresse gehört nicht zu diesem Computer.");
    case QAbstractSocket::UnsupportedSocketOperationError:
        return QCoreApplication::translate("SocketError",
                                           "Das System unterstützt diese Netzwerkfunktion nicht.");
    case QAbstractSocket::UnfinishedSocketOperationError:
        return QCoreApplication::translate("SocketError",
                                           "Eine frühere Netzwerkfunktion ist noch nicht beendet.");
    // The six proxy codes share one return: ProxyNotFoundError, for example, falls through to the
    // text below ProxyProtocolError.
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        return QCoreApplication::translate(
            "SocketError", "Der Proxy-Server hat die Verbindung nicht hergestellt.");
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QCoreApplication::translate("SocketError",
                                           "Die verschlüsselte Verbindung ist fehlgeschlagen.");
    case QAbstractSocket::OperationError:
        return QCoreApplication::translate(
            "SocketError",
            "Die Netzwerkfunktion ist im jetzigen Zustand der Verbindung nicht möglich.");
    case QAbstractSocket::TemporaryError:
        return QCoreApplication::translate("SocketError",
                                           "Das Netzwerk ist vorübergehend nicht verfügbar.");
    // Leaves the switch for the general text below.
    case QAbstractSocket::UnknownSocketError:
        break;
    }
    // Also reached by a value that matches no case, so the caller never gets an empty message for
    // an unlisted code.
    return QCoreApplication::translate("SocketError", "Unbekannter Netzwerkfehler.");
}
