#pragma once
// Message capture and small file helpers for the scan-file tests.

#include "scanimage/ScanCallbacks.h"

#include <QByteArray>
#include <QFile>

#include <string>
#include <vector>

namespace scanfiletest {

struct Message {
    std::string text;
    int kind;
};

inline std::vector<Message>& recorded()
{
    static std::vector<Message> list;
    return list;
}

// The answer every question gets (1 yes, 0 no).
inline int& answer()
{
    static int value = 1;
    return value;
}

inline int record(const char* text, int kind)
{
    recorded().push_back({ text, kind });
    return answer();
}

// Records the XYZim module's messages while it lives and answers questions
// with answer().
struct MessageCapture {
    explicit MessageCapture(int reply = 1)
    {
        recorded().clear();
        answer() = reply;
        setXYZimMessageCallback(record);
    }
    ~MessageCapture() { setXYZimMessageCallback(nullptr); }
    int count(const std::string& text) const
    {
        int n = 0;
        for (const Message& m : recorded())
            n += m.text == text;
        return n;
    }
};

inline QByteArray readAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline bool writeAll(const std::string& path, const QByteArray& bytes)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace scanfiletest
