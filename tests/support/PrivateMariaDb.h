#pragma once
// A MariaDB server of the test program's own: a fresh data folder in a
// temporary directory, listening on a free loopback port, no system service
// and no grant tables. Started once per program (start() is idempotent) and
// stopped by stop() or the destructor; the folder goes with it.
//
// A server that cannot be started is an error of the test, with the
// server's own account of why: the tests that need it fail, they do not
// skip.

#include "WaitFor.h"
#include "annotations/SqlConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

class PrivateMariaDb {
public:
    ~PrivateMariaDb() { stop(); }

    static PrivateMariaDb& instance()
    {
        static PrivateMariaDb server;
        return server;
    }

    // True when the server answers; problem says why not.
    bool start(std::string* problem)
    {
        if (process && process->state() == QProcess::Running)
            return true;
        if (!failure.empty()) {
            *problem = failure;
            return false;
        }
        failure = launch();
        *problem = failure;
        return failure.empty();
    }

    void stop()
    {
        if (process) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(20000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
            process.reset();
        }
        folder.reset();
    }

    int port() const { return serverPort; }
    // The server's root user over the loopback port, no database selected.
    SqlServerLogin rootLogin() const
    {
        SqlServerLogin login;
        login.driver = "QMYSQL";
        login.user = "root";
        login.host = "127.0.0.1";
        login.port = serverPort;
        return login;
    }

private:
    static QString findServer()
    {
        const QStringList places{"/usr/sbin", "/usr/local/sbin", "/usr/bin", "/usr/local/bin"};
        for (const char* name : {"mariadbd", "mysqld"}) {
            QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
            if (found.isEmpty())
                found = QStandardPaths::findExecutable(QString::fromLatin1(name), places);
            if (!found.isEmpty())
                return found;
        }
        return QString();
    }

    // A loopback port nobody listens on at the moment.
    static int freePort()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0)
            return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        int port = 0;
        socklen_t length = sizeof(address);
        if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
            && ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(s);
        return port;
    }

    std::string serverLog() const
    {
        QFile log(folder->filePath("server.log"));
        if (!log.open(QIODevice::ReadOnly))
            return std::string();
        const QByteArray text = log.readAll();
        return text.right(2000).toStdString();
    }

    std::string launch()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL")))
            return "the Qt MySQL driver is not installed (libqt6sql6-mysql, scripts/setup)";
        const QString server = findServer();
        if (server.isEmpty())
            return "MariaDB server (mariadbd) not found: install mariadb-server (scripts/setup)";
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/orv-mariadb-XXXXXX");
        if (!folder->isValid())
            return "cannot make a temporary folder for the MariaDB server";
        QDir(folder->path()).mkpath("data");
        serverPort = freePort();
        if (serverPort == 0)
            return "no free loopback port for the MariaDB server";

        QStringList arguments{
            "--no-defaults",
            "--datadir=" + folder->filePath("data"),
            "--socket=" + folder->filePath("server.sock"),
            "--pid-file=" + folder->filePath("server.pid"),
            "--log-error=" + folder->filePath("server.log"),
            "--port=" + QString::number(serverPort),
            "--bind-address=127.0.0.1",
            "--skip-networking=0",
            "--skip-grant-tables",
            "--skip-name-resolve",
            "--skip-log-bin",
            "--character-set-server=utf8mb4",
            "--innodb-buffer-pool-size=16M",
            "--innodb-log-file-size=8M",
            "--innodb-use-native-aio=0",
            "--max-connections=50",
        };
        // The server refuses to run as root unless told to.
        if (::geteuid() == 0)
            arguments << "--user=root";
        process = std::make_unique<QProcess>();
        process->setProgram(server);
        process->setArguments(arguments);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start();
        if (!process->waitForStarted(10000))
            return "MariaDB server did not start: " + process->errorString().toStdString();

        // Wait until it takes connections, trying a connection every tenth
        // of a second.
        const QString probe = QStringLiteral("orv_mariadb_probe");
        std::string lastError;
        bool answered = false;
        QElapsedTimer sinceProbe;
        orvtest::waitFor([&] {
            if (process->state() == QProcess::NotRunning)
                return true;
            if (sinceProbe.isValid() && sinceProbe.elapsed() < 100)
                return false;
            sinceProbe.start();
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", probe);
                db.setHostName("127.0.0.1");
                db.setPort(serverPort);
                db.setUserName("root");
                answered = db.open();
                if (!answered)
                    lastError = db.lastError().text().toStdString();
                db.close();
            }
            QSqlDatabase::removeDatabase(probe);
            return answered;
        });
        if (answered)
            return std::string();
        if (process->state() == QProcess::NotRunning) {
            const std::string output = process->readAll().toStdString();
            return "MariaDB server stopped at start-up:\n" + output + serverLog();
        }
        const std::string log = serverLog();
        stop();
        return "MariaDB server did not answer within " + std::to_string(orvtest::kWaitMilliseconds / 1000) + " s ("
            + lastError + "):\n" + log;
    }

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<QProcess> process;
    int serverPort = 0;
    std::string failure;
};
