#pragma once
// Points HOME at a fresh temporary folder for the lifetime of a test, so
// that nothing a test does can reach the real user's options file.

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <string>

class TempHome {
public:
    TempHome()
        : saved(qgetenv("HOME")), hadHome(qEnvironmentVariableIsSet("HOME"))
    {
        qputenv("HOME", dir.path().toLocal8Bit());
    }
    ~TempHome()
    {
        if (hadHome)
            qputenv("HOME", saved);
        else
            qunsetenv("HOME");
    }
    std::string path() const { return dir.path().toStdString(); }
    std::string file(const std::string& name) const { return path() + "/" + name; }
    std::string optionsFile() const { return file(".orvXmlOptions"); }
    bool isValid() const { return dir.isValid(); }

private:
    QTemporaryDir dir;
    QByteArray saved;
    bool hadHome;
};
