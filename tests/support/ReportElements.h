#pragma once
// Pieces of a model report written by hand, as a colleague's report may hold
// them: the head of a report of no viewpoints, a mesh naming its surface's
// file and a hooked plan naming its drawing.

#include <QByteArray>

#include <string>

inline const QByteArray reportHead = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"0\">\n";

inline QByteArray meshElement(const std::string& name, const std::string& file)
{
    return QByteArray::fromStdString(
        "<Model:mesh name=\"" + name + "\"><Model:file>" + file + "</Model:file></Model:mesh>\n");
}

inline QByteArray planElement(const std::string& file)
{
    return QByteArray::fromStdString(
        "\t<plan origin = \"0 0 0\" scale = \"1\" >\n\t\t<plan:filename>" + file + "</plan:filename>\n\t</plan>\n");
}
