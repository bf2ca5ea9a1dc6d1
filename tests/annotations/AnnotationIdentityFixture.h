#pragma once
// What the tests of one annotation being one row share: annotations made
// with a maker and time, where they are kept (a file, an SQLite file, a
// database on the test's MariaDB server), the options and boxes of a case,
// and another program (this test program run again) on the same store.

#include "AnnotationFixture.h"
#include "annotations/AnnotationDatabase.h"
#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "annotations/SqlErrors.h"
#include "math/Trace.h"
#include "model/scenetree/ModelDocument.h"
#include "services/GlobalVariables.h"
#include "support/PrivateMariaDb.h"
#include "support/WaitFor.h"
#include "support/WriteBarriers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

inline std::vector<std::string>* identityShown = nullptr;

inline int recordIdentityMessage(const char* text, int)
{
    if (identityShown)
        identityShown->push_back(text ? text : "");
    return 1;
}

// An annotation of the kind at a point of its own, in the category
// "Pumps", placed in the scan north.qjc.
inline AnnotationScan* made(AnnotationStore* store, int type, const std::string& label, double x)
{
    auto* a = new AnnotationScan();
    a->setStore(store);
    a->type = type;
    a->label = label;
    a->category = "Pumps";
    a->placement1.scanName = "north.qjc";
    a->placement1.pixelX = 100;
    a->placement1.pixelY = 50;
    a->placement1.point = Vector3d(x, 2.5, 1.25);
    a->placement2.point = Vector3d(0, 0, 1);
    return a;
}

// "Valve 1" and "Valve 2" made in the store and stored; false when the
// store did not store both.
inline bool storeTwoValves(AnnotationStore& store, AnnotationScan** first, AnnotationScan** second)
{
    *first = made(&store, 112, "Valve 1", 1.0);
    *second = made(&store, 112, "Valve 2", 2.0);
    bool stored = true;
    for (AnnotationScan* a : { *first, *second }) {
        store.append(a);
        stored = store.storeNewAnnotation(a) == AnnotationStored::Stored && stored;
    }
    return stored;
}

inline std::vector<std::string> labelsOf(const AnnotationStore& store)
{
    std::vector<std::string> labels;
    for (const AnnotationScan* a : store.list())
        labels.push_back(a->label);
    std::sort(labels.begin(), labels.end());
    return labels;
}

inline std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

inline std::string blockOf(const AnnotationScan& a)
{
    std::string text;
    a.appendToText(text);
    return text;
}

inline bool anyContains(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// Where the annotations are kept: a file, an SQLite database, or a MariaDB
// database on the test's own server with a user and a password.
enum class Kind { File, Sqlite, MariaDb };

inline std::string kindName(Kind kind)
{
    return kind == Kind::File ? "File" : kind == Kind::Sqlite ? "SQLite" : "MariaDB";
}

class Keeping {
public:
    explicit Keeping(Kind k)
        : kind(k)
    {
        static int counter = 0;
        name = "ORV_ident" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    }
    ~Keeping()
    {
        for (const QString& c : made)
            removeSqlConnection(c);
        if (kind == Kind::MariaDb && ready && server().resume().empty()) {
            SqlConnection admin = openSqlConnection("ident_drop", server().userLogin());
            {
                QSqlQuery drop(admin.database());
                drop.exec(QString::fromStdString("DROP DATABASE IF EXISTS " + name));
            }
            removeSqlConnection(admin.name());
        }
    }
    static PrivateMariaDb& server() { return PrivateMariaDb::withLogin(); }

    // Makes the database and its tables (nothing for a file): "" or why
    // not.
    std::string prepare()
    {
        if (kind == Kind::File)
            return std::string();
        if (kind == Kind::MariaDb) {
            std::string problem;
            if (!server().start(&problem))
                return "the test needs a MariaDB server of its own: " + problem;
        }
        const SqlConnection c = connect("ident_prepare");
        if (!c.isOpen())
            return "no connection to the test's database";
        if (kind == Kind::MariaDb && createDatabase(name, c) != 0)
            return "the database could not be made";
        if (createAnnotationTables(c) != 0)
            return "the tables could not be made";
        ready = true;
        return std::string();
    }
    // A connection of its own with the database selected.
    SqlConnection connect(const std::string& connectionName)
    {
        SqlConnection c;
        if (kind == Kind::Sqlite) {
            c = openSqliteConnection(connectionName, sqliteFile());
        } else if (kind == Kind::MariaDb) {
            c = openSqlConnection(connectionName, server().userLogin());
            if (!c.isNull() && ready && useDatabase(name, c) != 0)
                return {};
        }
        if (!c.isNull())
            made.push_back(c.name());
        return c;
    }
    // A store of the model on the database or file, read.
    std::unique_ptr<AnnotationStore> open(ModelDocument& document, const std::string& connectionName)
    {
        auto store = std::make_unique<AnnotationStore>(nullptr);
        store->setDocument(&document);
        document.setAnnotationDatabaseName(kind == Kind::File ? std::string() : name);
        if (kind == Kind::File) {
            EXPECT_EQ(store->openFile(annotationFile()), 7);
        } else {
            store->setConnection(connect(connectionName));
            EXPECT_TRUE(store->loadFromDatabase());
        }
        return store;
    }
    int rows()
    {
        if (kind == Kind::File) {
            AnnotationStore reader(nullptr);
            return reader.openFile(annotationFile()) == 7 ? static_cast<int>(reader.size()) : -1;
        }
        SqlConnection c = connect("ident_count");
        QSqlQuery q(c.database());
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM db_annotations")) && q.next() ? q.value(0).toInt() : -1;
    }
    // What a process of its own needs to reach the same place.
    void describe(QProcessEnvironment& env) const
    {
        env.insert("ORV_IDENTITY_KIND", QString::fromStdString(kindName(kind)));
        env.insert("ORV_IDENTITY_NAME", QString::fromStdString(name));
        env.insert("ORV_IDENTITY_FILE", QString::fromStdString(kind == Kind::File ? annotationFile() : sqliteFile()));
        if (kind == Kind::MariaDb)
            env.insert("ORV_IDENTITY_PORT", QString::number(server().port()));
    }
    std::string sqliteFile() const { return folder.filePath("ORV_ident.sqlite").toStdString(); }
    std::string annotationFile() const { return folder.filePath("pipe-room.ano").toStdString(); }

    Kind kind;
    std::string name;
    QTemporaryDir folder;

private:
    bool ready = false;
    std::vector<QString> made;
};

// The options keep annotations in databases (a file where the kind is
// one), every box is recorded and the run log kept.
class IdentityCase {
public:
    explicit IdentityCase(Kind kind)
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("TEMP", home.path().toUtf8());
        gv = &options;
        gv->annotationsInDatabase = kind == Kind::File ? 0 : 1;
        identityShown = &shown;
        setAnnotationMessageFunction(recordIdentityMessage);
        setLogStream(&log);
    }
    ~IdentityCase()
    {
        setLogStream(nullptr);
        setAnnotationMessageFunction(nullptr);
        setDatabaseConnectionPrompt(nullptr);
        identityShown = nullptr;
        gv = nullptr;
    }
    QTemporaryDir home;
    GlobalVariables options;
    std::vector<std::string> shown;
    std::ostringstream log;
};

// A store of a model on the kind's database, in a view of the test's own
// (its scans and their ranges from a tie-in), read.
class StoreInView {
public:
    StoreInView(Keeping& keeping, const std::string& connectionName)
    {
        fake.store = &store;
        document.setAnnotationDatabaseName(keeping.name);
        store.setDocument(&document);
        store.setConnection(keeping.connect(connectionName));
        read = store.loadFromDatabase();
    }
    // A tie-in at x of the store, in the view, with further scans not
    // verified yet; not stored.
    AnnotationScan* tieIn(const std::string& label, double x, const std::vector<std::string>& scans)
    {
        AnnotationScan* a = made(&store, 111, label, x);
        a->setView(fake.view());
        for (const std::string& scan : scans)
            a->addScan(scan, false, new AnnotationScanEntry(scan, a, fake.view()));
        store.append(a);
        return a;
    }

    FakeAnnotationView fake;
    ModelDocument document;
    AnnotationStore store { fake.view() };
    bool read = false;
};

// Another program: this test program run again as the child test below,
// on the same file or database.
class OtherProgram {
public:
    OtherProgram(const Keeping& keeping, const std::string& mode, const std::string& argument)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        keeping.describe(env);
        env.insert("ORV_IDENTITY_MODE", QString::fromStdString(mode));
        env.insert("ORV_IDENTITY_ARGUMENT", QString::fromStdString(argument));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QCoreApplication::applicationFilePath(), { "--gtest_filter=AnnotationIdentityChild.Run" });
    }
    ~OtherProgram()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    // Waits until it has said what.
    bool says(const std::string& what, int milliseconds = 60000)
    {
        return orvtest::waitFor(
            [&] {
                output += process.readAll();
                return output.contains(QByteArray::fromStdString(what)) || process.state() == QProcess::NotRunning;
            },
            milliseconds)
            && (output += process.readAll(), output.contains(QByteArray::fromStdString(what)));
    }
    bool ends()
    {
        const bool ended = orvtest::waitFor([&] {
            output += process.readAll();
            return process.state() == QProcess::NotRunning;
        }, 120000);
        output += process.readAll();
        return ended && process.exitCode() == 0;
    }
    void go() { process.write("go\n"); }
    QProcess process;
    QByteArray output;
};

// The options, boxes and log of a case, and the file or database of the
// kind the case is run on, made ready.
class KeptAnnotations : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override { ASSERT_EQ(keeping.prepare(), ""); }

    IdentityCase env { GetParam() };
    Keeping keeping { GetParam() };
};

inline std::string paramName(const ::testing::TestParamInfo<Kind>& info) { return kindName(info.param); }

} // namespace
