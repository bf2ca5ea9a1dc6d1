#pragma once
// A MariaDB server of the test program's own: a fresh data folder in a
// temporary directory, listening on a free loopback port, no system service.
// instance() has no grant tables; withLogin() has them, as a user's server
// does, and one user with a password (userLogin). Started once per program
// (start() is idempotent) and stopped by stop() or the destructor; the folder
// goes with it. pause() stops the server and keeps its data; resume() starts
// it again on the same port, as a server stopped and started again mid
// session.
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
#include <csignal>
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
    static PrivateMariaDb& withLogin()
    {
        static PrivateMariaDb server(true);
        return server;
    }

    // The user and password of the server with grant tables.
    static constexpr const char* userName = "orv_user";
    static constexpr const char* userPassword = "Fl4nge&Valve";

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
        pause();
        folder.reset();
    }

    // Stops the server; its data stay for resume.
    void pause()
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
    }

    // Starts the paused server again on its port: "" when it answers, else
    // why not.
    std::string resume()
    {
        if (!folder)
            return "the server was never started";
        if (process && process->state() == QProcess::Running)
            return std::string();
        return startProcess();
    }

    int port() const { return serverPort; }

    // The server hangs, as a server whose machine stops answering does: its
    // port takes connections and nothing answers on them, until thaw().
    // False when the server is not running.
    bool freeze() { return signalServer(SIGSTOP); }
    bool thaw() { return signalServer(SIGCONT); }

    // The user with the password, over the loopback port (withLogin()).
    SqlServerLogin userLogin() const
    {
        SqlServerLogin login;
        login.driver = "QMYSQL";
        login.user = userName;
        login.password = userPassword;
        login.host = "127.0.0.1";
        login.port = serverPort;
        return login;
    }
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
    PrivateMariaDb() = default;
    bool signalServer(int signal)
    {
        return process && process->state() == QProcess::Running && ::kill(static_cast<pid_t>(process->processId()), signal) == 0;
    }
    explicit PrivateMariaDb(bool grants)
        : grantTables(grants)
    {
    }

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

    // The server's options that do not change between its starts.
    QStringList serverArguments() const
    {
        QStringList arguments{
            "--no-defaults",
            "--datadir=" + folder->filePath("data"),
            // Its temporary tables beside its data, not in the /tmp that
            // every other server of a parallel run shares.
            "--tmpdir=" + folder->filePath("tmp"),
            "--skip-log-bin",
            "--innodb-buffer-pool-size=16M",
            "--innodb-log-file-size=8M",
            "--innodb-use-native-aio=0",
        };
        // The server refuses to run as root unless told to.
        if (::geteuid() == 0)
            arguments << "--user=root";
        return arguments;
    }

    // The grant tables a user's server has, made as the server's own
    // installer makes them (without its help and time-zone tables), and the
    // file that gives the test's user its password at each start.
    std::string makeGrantTables()
    {
        QFile init(folder->filePath("init.sql"));
        if (!init.open(QIODevice::WriteOnly))
            return "cannot write the server's start-up file";
        init.write(QByteArray("CREATE USER IF NOT EXISTS '") + userName + "'@'%' IDENTIFIED BY '" + userPassword
                   + "';\nGRANT ALL PRIVILEGES ON *.* TO '" + userName + "'@'%';\n");
        init.close();
        QByteArray script = "create database if not exists mysql;\nuse mysql;\nSET @auth_root_socket=NULL;\n";
        for (const char* name : {"/usr/share/mysql/mysql_system_tables.sql", "/usr/share/mysql/mysql_system_tables_data.sql"}) {
            QFile part(QString::fromLatin1(name));
            if (!part.open(QIODevice::ReadOnly))
                return std::string("MariaDB's system tables script ") + name + " is missing (mariadb-server)";
            script += part.readAll();
        }
        QProcess bootstrap;
        bootstrap.setProgram(findServer());
        bootstrap.setArguments(serverArguments()
                               << "--bootstrap" << "--silent-startup" << "--log-warnings=0"
                               << "--enforce-storage-engine=" << "--max_allowed_packet=8M");
        bootstrap.setProcessChannelMode(QProcess::MergedChannels);
        bootstrap.start();
        if (!bootstrap.waitForStarted(10000))
            return "MariaDB's bootstrap did not start: " + bootstrap.errorString().toStdString();
        bootstrap.write(script);
        bootstrap.closeWriteChannel();
        if (!bootstrap.waitForFinished(120000) || bootstrap.exitCode() != 0)
            return "MariaDB's bootstrap failed:\n" + bootstrap.readAll().right(2000).toStdString();
        return std::string();
    }

    std::string launch()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL")))
            return "the Qt MySQL driver is not installed (libqt6sql6-mysql, scripts/setup)";
        if (findServer().isEmpty())
            return "MariaDB server (mariadbd) not found: install mariadb-server (scripts/setup)";
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/orv-mariadb-XXXXXX");
        if (!folder->isValid())
            return "cannot make a temporary folder for the MariaDB server";
        QDir(folder->path()).mkpath("data");
        QDir(folder->path()).mkpath("tmp");
        serverPort = freePort();
        if (serverPort == 0)
            return "no free loopback port for the MariaDB server";
        if (grantTables) {
            const std::string problem = makeGrantTables();
            if (!problem.empty())
                return problem;
        }
        return startProcess();
    }

    std::string startProcess()
    {
        QStringList arguments = serverArguments();
        arguments << "--socket=" + folder->filePath("server.sock") << "--pid-file=" + folder->filePath("server.pid")
                  << "--log-error=" + folder->filePath("server.log") << "--port=" + QString::number(serverPort)
                  << "--bind-address=127.0.0.1" << "--skip-networking=0" << "--skip-name-resolve"
                  << "--character-set-server=utf8mb4" << "--max-connections=50";
        if (grantTables)
            arguments << "--init-file=" + folder->filePath("init.sql");
        else
            arguments << "--skip-grant-tables";
        process = std::make_unique<QProcess>();
        process->setProgram(findServer());
        process->setArguments(arguments);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start();
        if (!process->waitForStarted(10000))
            return "MariaDB server did not start: " + process->errorString().toStdString();

        // Wait until it takes connections, trying a connection every tenth
        // of a second.
        const QString probe = QStringLiteral("orv_mariadb_probe");
        const SqlServerLogin login = grantTables ? userLogin() : rootLogin();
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
                db.setHostName(QString::fromStdString(login.host));
                db.setPort(serverPort);
                db.setUserName(QString::fromStdString(login.user));
                db.setPassword(QString::fromStdString(login.password));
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

    bool grantTables = false;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<QProcess> process;
    int serverPort = 0;
    std::string failure;
};
