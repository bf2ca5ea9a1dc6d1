// Writes a small starting corpus for every fuzz target, made by the
// project's own writers: orv_fuzz_seeds <corpus folder> gives
// <corpus folder>/<target>/<seed> files. Targets whose first input byte
// picks a reader or a byte order get that byte in front of the file.

#include "FuzzSupport.h"

#include "DxfTextHelpers.h"
#include "QjsWriter.h"
#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "app/WorkspaceSettings.h"
#include "bubble/BubbleImage.h"
#include "bubble/ViewSequenceFile.h"
#include "fitting/Mesh.h"
#include "model/ModelObjectsText.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/CloudObject.h"
#include "model/entities/CloudRecord.h"
#include "model/entities/ConeObject.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/MeshObject.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/entities/UnFit.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "model/standards/StandardsTableData.h"
#include "model/standards/StandardsTableFile.h"
#include "scanfiles/ScanFile.h"
#include "scanimage/CloudMask.h"
#include "scanimage/ImageMask.h"
#include "scanimage/SimpleScan.h"
#include "scanimage/XYZim.h"
#include "services/DocumentLock.h"
#include "services/OptionsXmlDocument.h"
#include "targets/Target.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

// The folder under which seed() makes one folder for each target. main() fills it from its
// argument before the first seed function runs.
std::string corpus;
// Counts what went wrong: seeds not written, not made or not read back. The run goes on after a
// failure, so one run reports them together, and main() answers 1 when the count is not 0.
int failures = 0;

// Answers an empty array when the file cannot be opened. seed() counts empty bytes as a failure,
// so callers pass the result straight on without a check of their own.
QByteArray fileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Writes one corpus file, making the target's folder when needed. A prefix of 0 or more goes in
// front as a single byte, so 0x11 adds the one byte 0x11; the default of -1 adds nothing. A seed
// that cannot be written is named on stderr and counted, and the caller goes on.
void seed(const char* target, const char* name, const QByteArray& bytes, int prefix = -1)
{
    const QString dir = QString::fromStdString(corpus) + "/" + target;
    QDir().mkpath(dir);
    QFile f(dir + "/" + name);
    QByteArray out = bytes;
    if (prefix >= 0)
        out.prepend(static_cast<char>(prefix));
    // The test for emptiness looks at the bytes without the prefix, since a prefix alone is no
    // seed. It comes before open(), so an empty seed leaves no file behind. The length written is
    // compared with out, which includes the prefix.
    if (bytes.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(out) != out.size()) {
        std::cerr << "seed " << target << "/" << name << " not written\n";
        ++failures;
    }
}

// Only joins the path in the process's private folder; the file itself is made by whichever writer
// is given the path.
std::string scratch(const char* name)
{
    return fuzz::folder() + "/" + name;
}

// The stream is a temporary, closed at the end of the statement, so the caller can read the file
// straight after. Binary mode keeps the line ends as given, and the text stops at its first NUL.
void writeText(const std::string& path, const char* text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Goes through the program's own options writer and covers one value of each kind written here: a
// string, a real, an integer and a file type with its folder and list of endings.
void optionsSeeds()
{
    const std::string path = scratch("options.xml");
    {
        // The document lives in its own block, so it is gone before the file is read back into the
        // seed.
        OptionsXmlDocument doc(path);
        doc.writeString("General", "Name", "pump house");
        doc.writeReal("General", "Scale", 0.001);
        doc.writeInt("Units", "Length", 2);
        doc.writeFileType("Scans", "/data/scans", {"qjc", "XYZim"}, true);
        doc.save(true);
    }
    seed("fuzz_options_xml", "options.xml", fileBytes(path));
}

// A model report as the program writes one, short: a viewpoint with a
// scan, a target and a survey point, and a plan with a picture.
void modelReportQuickSeeds()
{
    // The text is declared ISO-8859-1, so the u with two dots is the single byte FC. Characters
    // outside that set stand as decimal references, such as 37197 and 31649 in the label, which
    // keeps the bytes true to the declaration.
    const char* text
        = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
          "<!-- This file created by orvNT Version 1.0-->\n"
          "<model\n   xmlns = \"Modeller\"\n   numViewpoints=\"1\">\n"
          "   <schema>notes</schema>\n"
          "   <keptAnnotations>StartAnnotation\nType,112\nCategory,Pumps\nLabel,Valve &amp; &#37197;&#31649; \xfc\n"
          "</keptAnnotations>\n"
          "   <SystemTranslation>1.50000000,2.00000000,-3.00000000</SystemTranslation>\n"
          "   <recoveryOf kind=\"report\" path=\"/site/plant.ovr\" size=\"1234\" modified=\"1700000000000\" "
          "sha256=\"00ff\"/>\n"
          "   <viewpoint\n      index = \"2\"\n      numImages = \"1\"\n"
          "         viewpointMatrix = \"\n1.00000000\t0.00000000\t0.00000000\t0.00000000\n"
          "0.00000000\t1.00000000\t0.00000000\t0.00000000\n0.00000000\t0.00000000\t1.00000000\t"
          "0.00000000\n10.25000000\t0.50000000\t-0.75000000\t1.00000000\">\n"
          "      <Viewpoint:name>Z\xfcrich &amp; co</Viewpoint:name>\n"
          "      <image\n         index = \"0\"\n         Image:name = \"s1\\a.qjc\"\n"
          "         numTargets = \"1\">\n"
          "         <target index = \"0\"\n         targetPositionLocal = \"\n1.5\t2\t3\t\"\n"
          "posX = \"5\"\nactiveNormal = \"1\"\ntargetNormal = \"0,0,1\"\ntargetType = \"2\">\n"
          "            <Target:name>t1</Target:name>\n         </target>\n"
          "      <surveyPoint index = \"0\"><SurveyPoint:name>SP</SurveyPoint:name><SurveyPoint:vector>"
          "<SurveyPoint:x>1</SurveyPoint:x><SurveyPoint:y>2</SurveyPoint:y><SurveyPoint:z>3</SurveyPoint:z>"
          "</SurveyPoint:vector></surveyPoint>\n"
          "      </image>\n   </viewpoint>\n"
          "\t<plan\n\t\torigin = \"1 2 3\"\n\t\tscale = \"100\" >\n"
          "\t\t\t<plan:filename>plans\\floor.dxf</plan:filename>\n"
          "\t\t\t<picture\n\t\t\t\tpicPos = \"1 2 3\"\n\t\t\t\tdirection = \"45\" >\n"
          "\t\t\t\t<picture:filename>pics\\a.jpg</picture:filename>\n\t\t\t</picture>\n\t</plan>\n"
          "</model>\n<!--0410000001234-->\n";
    seed("fuzz_model_report_quick", "plant.ovr", QByteArray(text));
}

// Seeds two targets from one set of objects: whole XYZim files with three layers and with one, and
// bit masks alone. The masks are written straight to memory, while the image writer takes a path
// and so goes through a scratch file.
void xyzimSeeds()
{
    const int w = 6, h = 4;
    XYZim im;
    if (!im.allocateImage(w, h, true, true, true))
        return;
    std::strcpy(im.getHeader().title, "seed");
    // Gives the 24 pixels values that differ from one to the next and stay within 16 bits:
    // intensity runs from 1000 to 1851 and range from 65000 down to 64747. At i = 7 the point is
    // (3.5, -8.75, 4); the division by 7.0f keeps fractions that an integer division would lose.
    for (int i = 0; i < w * h; ++i) {
        im.intensityLayer()[i] = static_cast<uint16_t>(1000 + 37 * i);
        im.rangeLayer()[i] = static_cast<uint16_t>(65000 - 11 * i);
        im.xyzLayer()[i] = Vector3f(0.5f * i, -1.25f * i, 3.0f + i / 7.0f);
    }
    // The mask is made with the image's own 6 by 4 size. One bit is cleared, so the stored mask is
    // not the same value throughout.
    auto* deletion = new ImageMask("seed", DeletionMask, w, h, true, true);
    deletion->clearBit(1, 3);
    im.addMask(deletion);
    const std::string path = scratch("seed.XYZim");
    im.writeXYZimFile(path);
    seed("fuzz_xyzim", "layers.XYZim", fileBytes(path));

    // Writes over the scratch file of the first image. That is in order because seed() has already
    // copied its bytes to the corpus.
    XYZim plain;
    if (plain.allocateImage(3, 2, true, false, false)) {
        plain.writeXYZimFile(path);
        seed("fuzz_xyzim", "intensity.XYZim", fileBytes(path));
    }

    // Masks in their three stored forms.
    ImageMask mask("seed", DeletionMask, 37, 3, true, true);
    // The two cleared bits lie on the first and the last of the 3 lines, the second one at column
    // 36, the very last bit of the mask. The width of 37 is a multiple of neither 8 nor 32, so the
    // lines do not end on a byte or word boundary.
    mask.clearBit(0, 5);
    mask.clearBit(2, 36);
    QByteArray raw;
    {
        // QBuffer writes into raw through the pointer it is given. The block ends the buffer
        // before raw is handed on.
        QBuffer b(&raw);
        b.open(QIODevice::WriteOnly);
        mask.writeRaw(b);
    }
    // The prefix tells the target which form follows: 0 for writeRaw, 2 for writeTo and 3 further
    // down for writeCompressed. Each number must stay with its writer, or the target would read
    // the bytes as another form.
    seed("fuzz_image_mask", "raw", raw, 0);
    QByteArray plainForm, compressed;
    {
        QDataStream s(&plainForm, QIODevice::WriteOnly);
        mask.writeTo(s);
    }
    {
        QDataStream s(&compressed, QIODevice::WriteOnly);
        mask.writeCompressed(s);
    }
    seed("fuzz_image_mask", "plain", plainForm, 2);
    seed("fuzz_image_mask", "compressed", compressed, 3);
}

// Writes the same 3 by 2 scan twice, first in row order and then in column order. Both use one
// scratch path, so each file is copied to the corpus before the next pass writes over it.
void simpleScanSeeds()
{
    for (int columnMajor = 0; columnMajor < 2; ++columnMajor) {
        SimpleScan scan(3, 2, columnMajor != 0);
        const std::string path = scratch("seed.sim");
        scan.write(path);
        seed("fuzz_simplescan", columnMajor ? "columns.sim" : "rows.sim", fileBytes(path));
    }
}

// One text for each of three point readers, picked by the prefix 0, 1 or 2. The first mixes lines
// of three and four numbers with a comment line. The grid starts with its size, 2 by 2, and so has
// to be followed by exactly four points.
void pointSeeds()
{
    seed("fuzz_point_import", "ascii", "1.0 2.0 3.0\n4.5 -1 0.25 120\n# note\n7 8 9\n", 0);
    seed("fuzz_point_import", "records", "1 2 3 100\n2 3 4 200\n", 1);
    seed("fuzz_point_import", "grid", "2 2\n0 0 1\n0 1 1\n1 0 1\n1 1 1\n", 2);
}

// Seeds a single target record and a list of two. The targets keep their default values apart from
// the names, one of which holds a blank.
void targetSeeds()
{
    Target a;
    a.name = "T1";
    Target b;
    b.name = "corner flange";
    // The byte order is set before anything is streamed, since it acts on later writes alone. The
    // record is little-endian and goes with prefix 2; the list is big-endian and goes with prefix
    // 1, so prefix and byte order have to be changed together.
    QByteArray one, list;
    {
        QDataStream s(&one, QIODevice::WriteOnly);
        s.setByteOrder(QDataStream::LittleEndian);
        s << a;
    }
    {
        QDataStream s(&list, QIODevice::WriteOnly);
        s.setByteOrder(QDataStream::BigEndian);
        // The count goes in front as a qint32, which is four bytes on every platform. Big-endian,
        // the list therefore starts with 00 00 00 02.
        s << qint32(2) << a << b;
    }
    seed("fuzz_target", "record", one, 2);
    seed("fuzz_target", "list", list, 1);
}

// A raw scan seed that the reader takes whole, so the fuzzer starts from
// inputs that reach the line loop.
void rawScanSeed(const char* name, const qjstest::QjsFile& f)
{
    const std::string path = scratch("seed.qjs");
    f.write(path);
    ScanFile check;
    if (check.readQJS(path.c_str(), 24.0, 0) != ScanOperationOk) {
        std::cerr << "QJS seed " << name << " did not read back: " << check.status << "\n";
        ++failures;
    }
    seed("fuzz_qjs", name, fileBytes(path));
}

// Compressed formats 114 and 115 (planar 6- and 7-byte pixels) and the
// long-range format 215, plain and compressed.
void compressedQjsSeeds()
{
    using namespace qjstest;
    const int samples = 40, lines = 6;
    // Here the format number carries its top bit as well: 114 goes into the header as 0x80000072
    // and 115 as 0x80000073. The pixel width must match the format, 6 or 7 bytes, because the
    // header, the pixels and toPlanes all rely on it.
    for (int format : {114, 115}) {
        const int width = format == 114 ? 6 : 7;
        QjsFile f = fullTurnHeader(0x80000000u | static_cast<std::uint32_t>(format), width, samples, lines,
                              format == 114 ? 20000 : 4000);
        for (int line = 0; line < lines; ++line) {
            std::vector<unsigned char> pixels;
            for (int j = 0; j < samples; ++j) {
                const std::uint32_t tenths = line == 1 && j == 25 ? 700000u : 10000u + 1000u * line + 10u * j;
                const auto p = format == 114 ? pixel6(tenths, 200 + j, 0) : pixel7(tenths, 200 + j, 100, j);
                pixels.insert(pixels.end(), p.begin(), p.end());
            }
            const std::int32_t h[5] = {line, 500, 2000 + 10 * line, 7, 8};
            // toPlanes regroups the interleaved bytes by their place in the pixel. For format 114
            // the 240 bytes of a line become 6 planes of 40 bytes. The line header is passed
            // beside the planes, and compressedLineRecord joins the two.
            f.append(compressedLineRecord(lineHeader(h, 250 + line, 24), toPlanes(pixels, width)));
        }
        rawScanSeed(format == 114 ? "format114.qjs" : "format115.qjs", f);
    }
    // Kind 0 writes the records plain and kind 1 deflates them. The kind is put into the header
    // through g before any line is appended, so that the header and the records that follow agree.
    for (int kind : {0, 1}) {
        QjsFile g;
        g.setInt(12, 0); // interleaved pixels
        g.setInt(13, kind);
        g.setDouble(425, 2.8);
        g.setText(500, "fixed");
        QjsFile f = fullTurnHeader(215, 8, samples, lines, 20000, g);
        for (int line = 0; line < lines; ++line) {
            std::vector<unsigned char> pixels;
            for (int j = 0; j < samples; ++j) {
                const auto p = pixel8(20000u + 100u * line + 10u * j, 100 + j, 3, 50 * j);
                pixels.insert(pixels.end(), p.begin(), p.end());
            }
            const std::int32_t h[5] = {line, 1000 * line, 5000 + 20 * line, 0, 0};
            // Header and pixels form one block in this format. When the record is compressed, the
            // line header is deflated together with the pixels and does not stand in clear before
            // them.
            std::vector<unsigned char> all = lineHeader(h, 0, 24);
            all.insert(all.end(), pixels.begin(), pixels.end());
            if (kind == 0) {
                f.append(all);
            } else {
                // Deflated data has no fixed size, so its length goes in front as a 32-bit
                // little-endian number and a reader can tell where the next record starts. It
                // counts the compressed bytes and not its own four.
                const auto z = deflateBytes(all);
                std::vector<unsigned char> rec;
                appendLE32(rec, static_cast<std::int32_t>(z.size()));
                rec.insert(rec.end(), z.begin(), z.end());
                f.append(rec);
            }
        }
        rawScanSeed(kind == 0 ? "format215.qjs" : "format215-compressed.qjs", f);
    }
}

// A QJC of header, parameters and masks only (the scan without its layers):
// the shortest road from the QJC reader to the compressed mask records,
// whole and with a column box.
void maskOnlyQjcSeeds(ScanFile& scan)
{
    scan.hasIntensityFlag = 0;
    scan.hasRangeFlag = 0;
    scan.hasFineRange = 0;
    scan.hasEncoder = 0;
    // Two cleared bits give the mask records something to store besides one constant value. A scan
    // without a deletion mask is left as it is here.
    if (ImageMask* deletion = scan.findImageMask(DeletionMask)) {
        deletion->clearBit(0, 1);
        deletion->clearBit(2, 5);
    }
    QByteArray qjc;
    {
        QDataStream s(&qjc, QIODevice::WriteOnly);
        scan.writeQJC(s, {}, 2);
    }
    QBuffer buffer(&qjc);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    // An empty list of boxes asks for the scan without any cut. The reader takes the list by name,
    // so it needs a variable here.
    std::list<LoadBox> whole;
    ScanFile check;
    // The check wants more than a successful read: with no mask in the result the seed would miss
    // its purpose, so a mask count of 0 is a failure too.
    if (check.readQJC(in, whole) != 1 || check.masks.count == 0) {
        std::cerr << "mask-only QJC seed did not read back: " << check.status << "\n";
        ++failures;
    }
    // Both seeds hold the same QJC bytes and differ in the prefix alone. The column box comes from
    // the byte 0x11 and is not stored in the file.
    seed("fuzz_qjc", "masks-only.qjc", qjc, 0);
    seed("fuzz_qjc", "masks-only-boxed.qjc", qjc, 0x11);
}

// Makes a plain format 14 scan and seeds its header by itself, then the whole file, then the
// compressed formats, and last the QJC files that ScanFile writes from a scan it has read.
void qjsAndQjcSeeds()
{
    using namespace qjstest;
    const int samples = 40, lines = 4;
    QjsFile f = fullTurnHeader(14, 5, samples, lines, 20000);
    f.setText(11010, "seed scanner");
    // The header is taken while no line has been appended, because the scan parameter target wants
    // the header block alone. QByteArray copies the bytes, so the seed does not depend on the
    // vector.
    const std::vector<unsigned char> header = f.headerBytes();
    seed("fuzz_scan_parameter", "block",
         QByteArray(reinterpret_cast<const char*>(header.data()), static_cast<int>(header.size())));
    for (int line = 0; line < lines; ++line) {
        std::vector<unsigned char> pixels;
        for (int j = 0; j < samples; ++j) {
            const auto p = pixel5(j == 7 ? 1 : 0, 1000 + 100 * line + j, 2 * (50 * line + j) + 1);
            pixels.insert(pixels.end(), p.begin(), p.end());
        }
        const std::int32_t h[3] = {10 + line, 999, 3000 + 90 * line};
        f.append(plainLineRecord(h, pixels, 5));
    }
    const std::string qjs = scratch("seed.qjs");
    f.write(qjs);
    seed("fuzz_qjs", "format14.qjs", fileBytes(qjs));
    compressedQjsSeeds();

    ScanFile scan;
    // QJC files are written from a ScanFile, so they depend on this read. When it fails none of
    // the QJC seeds is made, and the failure is counted once.
    if (scan.readQJS(qjs.c_str(), 24.0, 0) == ScanOperationOk) {
        QByteArray qjc;
        QDataStream s(&qjc, QIODevice::WriteOnly);
        scan.writeQJC(s, {}, 2);
        seed("fuzz_qjc", "whole.qjc", qjc, 0);
        seed("fuzz_qjc", "boxed.qjc", qjc, 0x11);
        // Comes after writeQJC, because the function strips the layers from this same scan object.
        maskOnlyQjcSeeds(scan);
    } else {
        std::cerr << "QJS seed did not read back\n";
        ++failures;
    }
}

// A calibration file as plain text, one name to a line. The first line has three numbers after its
// name and the others one, so both shapes are in the corpus from the start.
void calibrationSeeds()
{
    seed("fuzz_calibration", "scanner.ini",
         "Skew -1 0.001 0\nMirrorCorrectionAngle 0.01\nCotanCorrection 0.002\n"
         "elevationOffset159K25rps 0.5\nRangeToReference 0.112\n");
}

// Seeds the same tetrahedron in two file forms, prefix 0 for SMF and prefix 1 for VRML. The VRML
// file comes from loading the SMF file and saving it again, so it holds what the mesh writer
// really writes.
void meshSeeds()
{
    const std::string smf = scratch("seed.smf");
    // Faces name their vertices from 1. The four faces run through each of the six edges once in
    // either direction, such as 1 to 3 in the first face and 3 to 1 in the last, so the surface is
    // closed and its faces are turned alike.
    writeText(smf, "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 2 3 4\nf 3 1 4\n");
    seed("fuzz_mesh", "tetra.smf", fileBytes(smf), 0);
    Mesh mesh(smf);
    const std::string wrl = scratch("seed.wrl");
    // loadOk is tested first, so a mesh that was not read is never saved. Either failure is
    // counted without a message.
    if (mesh.loadOk && mesh.saveVrml(wrl))
        seed("fuzz_mesh", "tetra.wrl", fileBytes(wrl), 1);
    else
        ++failures;
}

} // namespace

// Seeds a drawing with every kind of entity, the same drawing with CR LF line ends, and one whose
// blocks are nested: the drawing inserts A, and A inserts B.
void dxfSeeds()
{
    const std::string every = dxftest::everyKindDrawing();
    seed("fuzz_dxf", "every-kind.dxf", QByteArray::fromStdString(every));
    seed("fuzz_dxf", "every-kind-crlf.dxf", QByteArray::fromStdString(dxftest::DxfText().raw(every).str(true)));
    dxftest::DxfText blocks;
    // Block A inserts B before B has been defined, so a reader cannot resolve the name at once. A
    // has its base point at (1, 1). The insert of B stretches x by 2 (code 41) and turns by 45
    // degrees (code 50).
    blocks.pair(0, "BLOCK").pair(8, "0").pair(2, "A").pair(10, 1.0).pair(20, 1.0).pair(30, 0.0);
    blocks.pair(0, "INSERT").pair(8, "0").pair(2, "B").pair(41, 2.0).pair(50, 45.0).pair(10, 0.0).pair(20, 0.0);
    blocks.pair(30, 0.0).pair(0, "ENDBLK").pair(8, "0");
    blocks.pair(0, "BLOCK").pair(8, "0").pair(2, "B").pair(10, 0.0).pair(20, 0.0).pair(30, 0.0);
    // Colour 0 (code 62) means by block in DXF: the text takes its colour from the insert that
    // brings it in and has none of its own.
    blocks.pair(0, "TEXT").pair(8, "0").pair(62, 0).pair(10, 0.0).pair(20, 0.0).pair(30, 0.0).pair(40, 1.0);
    blocks.pair(1, "B-1 #").pair(0, "ENDBLK").pair(8, "0");
    dxftest::DxfText top;
    // Code 62 gives this insert the colour 3. It puts base point (1, 1) of A at (5, 5), a shift of
    // 4 both ways, so the origin of B, where the text stands, lands at (4, 4).
    top.pair(0, "INSERT").pair(8, "0").pair(62, 3).pair(2, "A").pair(10, 5.0).pair(20, 5.0).pair(30, 0.0);
    seed("fuzz_dxf", "blocks.dxf", QByteArray::fromStdString(dxftest::drawingWithBlocks(blocks.str(), top.str())));
}

namespace {

// The model objects of every kind, as the report writer writes them: in the
// world view, a viewpoint and a scan node, in a group and a pipe run,
// coloured, placed and hidden; and a report of faulty objects among good
// ones.
void modelObjectSeeds()
{
    // The tree is a world with one viewpoint, which holds one scan node. The nodes are made with
    // their parent, so the unique_ptr is kept for the world alone.
    auto world = std::make_unique<RotVkNode>(nullptr, nullptr, "World");
    auto* site = new RotVkNode(nullptr, world.get(), "ViewNode");
    site->setName("site");
    auto* scan = new ImageNode(nullptr, site, "ImageNode");
    scan->setName("s1\\a.qjc");
    auto* pipe = modeltext::place(world.get(), nullptr, new PipeObject(Vector3d(1, 2, 3), Vector3d(1, 2, 5.5), 0.0625));
    // The name holds an ampersand and angle brackets, which the report writer has to escape for
    // the text to parse again.
    pipe->setName("riser & <co>");
    pipe->setColour(Vector3d(0.25, 0.75, 0.125));
    // A quarter turn about z with the shift in elements 12 to 14. The pipe's start (1, 2, 3) goes
    // to (-2 + 1.5, 1 - 2, 3 + 0.25) = (-0.5, -1, 3.25).
    const double placement[16] = { 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1.5, -2.0, 0.25, 1 };
    pipe->setLocalTransform(placement);
    // The second radius is 0, so this cone runs to a point.
    modeltext::place(world.get(), nullptr, new ConeObject(Vector3d(0, 0, 0), Vector3d(0, 0, 0.3), 0.1, 0.0));
    auto* skid = modeltext::place(world.get(), nullptr, new GenericGroupObjectL(world.get(), nullptr, 1));
    skid->setObjectType(ArCOMPOSITE_GROUP);
    skid->setName("Skid");
    skid->setProperties({ { "Equipment", "Equipment" } });
    modeltext::place(world.get(), skid, new UnFit(world.get(), skid, 0, ArPLANE, "plane"));
    modeltext::place(world.get(), skid, new MeshObject());
    auto* run = modeltext::place(world.get(), nullptr, new GenericGroupObjectL(world.get(), nullptr));
    run->setObjectType(ArPIPE_FLOW_GROUP);
    modeltext::place(world.get(), run, new PipeObject(Vector3d(0, 0, 1), Vector3d(1, 0, 1), 0.05, world.get(), run));
    // Placed under the viewpoint and hidden, while the next object goes under the scan node.
    // Neither is among the world's own objects that the check below counts.
    modeltext::place(site, nullptr, new PointObject(Vector3d(2.5, -1, 0.5)))->hide();
    modeltext::place(scan, nullptr, new UnFit(scan, nullptr, 0, ArSPHERE, "sphere"));
    const std::string report = buildModelReport(*world);
    // The checksum is taken over the finished report and appended as a comment. Any change to
    // report has to come before this line, or the two no longer agree.
    const std::string text = report + fileChecksumComment(report);
    ModelReportData data;
    ModelReportError error;
    // Four objects are expected at the top: the pipe, the cone, the skid group and the pipe run.
    // What lies in the groups or under the viewpoint and the scan node is not counted there. A
    // skipped object is a failure, since this seed should hold good ones alone.
    if (!parseModelReport(QByteArray::fromStdString(text), data, error) || data.objects.size() != 4
        || !data.skippedObjects.empty()) {
        std::cerr << "model object seed did not read back: " << error.message << "\n";
        ++failures;
    }
    // Both report targets get the same bytes under the same name, and neither takes a prefix. The
    // other report seeds below are handed out in the same pair.
    seed("fuzz_model_report", "objects.ovr", QByteArray::fromStdString(text));
    seed("fuzz_model_report_quick", "objects.ovr", QByteArray::fromStdString(text));
    // Stands after the report has been built and checked, because the writer walks this tree.
    world->clearNode();

    // Each faulty element has a fault of its own kind: a radius of 0, a transform of three
    // numbers, a radius that is no number, an infinite coordinate, a colour of two numbers, a mesh
    // file that is missing and a type that is a letter. The last pipe is well formed, so a good
    // object follows the bad ones.
    const QByteArray faulty = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"0\">\n"
                              "<Model:pipe name=\"zero\" radius=\"0.00000000\"><Model:start>0,0,0</Model:start>"
                              "<Model:end>0,0,1</Model:end></Model:pipe>\n"
                              "<Model:group name=\"g\" type=\"21\" transform=\"1 0 0\"><Model:pipe radius=\"1\"/>"
                              "</Model:group>\n"
                              "<Model:cone radius=\"nan\" endRadius=\"-1\"/>\n"
                              "<Model:point colour=\"1,2\"><Model:position>1,inf,3</Model:position></Model:point>\n"
                              "<Model:mesh name=\"m\"><Model:file>../missing.smf</Model:file></Model:mesh>\n"
                              "<Model:placeholder type=\"x\"/>\n"
                              "<Model:pipe name=\"kept\" radius=\"0.1\"><Model:start>0,0,0</Model:start>"
                              "<Model:end>0,0,1</Model:end></Model:pipe>\n</model>\n";
    seed("fuzz_model_report", "faulty-objects.ovr", faulty);
    seed("fuzz_model_report_quick", "faulty-objects.ovr", faulty);

    // A UTF-8 report, as a save writes one that keeps unread text beyond
    // ISO-8859-1: a faulty object with a CDATA section and a comment, a
    // mesh whose file is missing, a cloud whose masks name scans not loaded.
    const QByteArray utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model numViewpoints=\"0\">\n"
                            "<Model:pipe name=\"\xe9\x85\x8d\xe7\xae\xa1 7\" radius=\"0\"><![CDATA[\xe9\x85\x8d "
                            "line 7 <&>]]><!-- caf\xc3\xa9 --><Model:start>0,0,0</Model:start>"
                            "<Model:end>0,0,1</Model:end></Model:pipe>\n"
                            "<Model:group name=\"g\"><Model:mesh name=\"m\"><Model:file>gone.ovr-meshes/mesh1.smf"
                            "</Model:file><Model:mesh name=\"inner\"/></Model:mesh></Model:group>\n"
                            "<Model:cloud name=\"c\" id=\"2\"><Model:mask scan=\"s1.qjc\" rectangle=\"0 0 46340 "
                            "46340 46340 46340 1 1\" inverted=\"0\" runs=\"0+2147395600\"/><Model:mask "
                            "scan=\"s2.qjc\" rectangle=\"3 2 10 4 20 10 2 1\" inverted=\"1\" runs=\"0+3 5+2\"/>"
                            "</Model:cloud>\n</model>\n";
    // The run of the first mask has 46340 * 46340 = 2147395600 pixels. That is the largest square
    // that fits in a signed 32-bit integer, whose limit is 2147483647; 46341 squared would be
    // 2147488281. The second mask is small, inverted and has two runs.
    seed("fuzz_model_report", "utf8-unread.ovr", utf8);
    seed("fuzz_model_report_quick", "utf8-unread.ovr", utf8);

    // Elements of kinds this program does not know (a later program's
    // objects) wherever objects lie: at the top, in a viewpoint, a scan
    // node, a group and a pipe; one names the surface file beside the
    // report, one a file that is missing, one holds names of its own.
    const QByteArray unknown = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"1\">\n"
                               "<viewpoint><Viewpoint:name>station</Viewpoint:name><image Image:name=\"survey\">"
                               "<Model:gizmo name=\"in the scan\"/></image><Model:gizmo name=\"in the station\"/>"
                               "</viewpoint>\n"
                               "<Model:gizmo name=\"G1\" size=\"3\"><Model:part name=\"pipe0\"/><![CDATA[ <x> ]]>"
                               "<Model:file>model.ovr-meshes/mesh1.smf</Model:file></Model:gizmo>\n"
                               "<Model:group name=\"run\"><Model:gizmo name=\"G2\"><Model:file>model.ovr-meshes/"
                               "mesh9.smf</Model:file></Model:gizmo></Model:group>\n"
                               "<Model:pipe name=\"P\" radius=\"0.1\"><Model:start>0,0,0</Model:start>"
                               "<Model:end>0,0,1</Model:end><Model:valve name=\"V\"/></Model:pipe>\n"
                               "<later/>\n</model>\n";
    seed("fuzz_model_report", "unknown-kinds.ovr", unknown);
    seed("fuzz_model_report_quick", "unknown-kinds.ovr", unknown);

    // What the reader keeps of the elements it reads: attributes it does
    // not know on each (a later program's namespace on the model), elements
    // of kinds it does not know in a target, a survey point, a mask, a plan
    // and a picture, comments and processing instructions between objects
    // and inside them, a second <Model:file> of a mesh and of a kept
    // element, a bare one under a pipe, names and files with blanks round
    // them, a file named in an attribute, and a kept element as deep as a
    // report may nest.
    std::string deep;
    // The model and the group are two levels already, so the innermost of the 29 elements lies at
    // level 31. The closing loop must run the same number of times, or the report is not well
    // formed.
    for (int k = 0; k < 29; ++k)
        deep += "<Later:d>";
    for (int k = 0; k < 29; ++k)
        deep += "</Later:d>";
    // The first literal is made a QByteArray so that the plus signs join byte arrays; the
    // generated nesting goes in the middle, inside the group named run.
    const QByteArray kept = QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                       "<model numViewpoints=\"2\" xmlns:Later=\"Modeller/later\" owner=\"A\">\n"
                                       "<Later:settings unit=\"mm\"/><!-- after the settings -->\n"
                                       "<viewpoint index=\"2\" numImages=\"1\" site=\"north\">"
                                       "<Viewpoint:name>station</Viewpoint:name><?later x?>\n"
                                       "<image index=\"0\" Image:name=\"gone.qjc\" numTargets=\"1\" lens=\"b\">"
                                       "<Image:filename>gone.qjc</Image:filename><Later:sensor id=\"7\"/>"
                                       "<target index=\"0\" targetPositionLocal=\"1 2 3\" posX=\"1\" accuracy=\"1\">"
                                       "<Target:name>T1</Target:name><Later:calibration file=\" model.ovr-meshes/"
                                       "mesh1.smf \"/><!-- checked --></target></image></viewpoint>\n"
                                       "<viewpoint index=\"3\" numImages=\"1\"><Viewpoint:name>Survey"
                                       "</Viewpoint:name><image Image:name=\"survey\"><surveyPoint index=\"0\" "
                                       "by=\"x\"><SurveyPoint:name>SP1</SurveyPoint:name><SurveyPoint:vector>"
                                       "<SurveyPoint:x>1</SurveyPoint:x><SurveyPoint:y>2</SurveyPoint:y>"
                                       "<SurveyPoint:z>3</SurveyPoint:z></SurveyPoint:vector><Later:mark/>"
                                       "</surveyPoint></image></viewpoint>\n"
                                       "<Model:pipe name=\"P1\" radius=\"0.1\" insulation=\"50 mm\">"
                                       "<Model:start>0,0,0</Model:start><Later:lining/><Model:end>0,0,1</Model:end>"
                                       "<Model:file> model.ovr-meshes/mesh2.smf\n</Model:file></Model:pipe>\n"
                                       "<!-- between the pipes --><Later:valve name=\" pipe1 \" drawing=\"model.ovr-"
                                       "meshes/mesh3.smf\"><Model:file>model.ovr-meshes/mesh4.smf</Model:file>"
                                       "<Model:file>model.ovr-meshes/mesh5.smf</Model:file></Later:valve>\n"
                                       "<Model:mesh name=\"m\"><Model:file>model.ovr-meshes/mesh1.smf</Model:file>"
                                       "<Model:file>model.ovr-meshes/mesh6.smf</Model:file></Model:mesh>\n"
                                       "<Model:group name=\"run\" owner=\"B\"><!-- first -->")
        + QByteArray::fromStdString(deep)
        + "</Model:group>\n<Model:cloud name=\"c\" id=\"2\"><Model:mask scan=\"gone.qjc\" rectangle=\"0 0 4 4 8 "
          "8 1 1\" inverted=\"0\" runs=\"0+2\" tool=\"lasso\"><Later:lasso/></Model:mask></Model:cloud>\n"
          "<plan origin=\"0 0 0\" scale=\"1\" revision=\"B\"><plan:filename>plan.dxf</plan:filename>"
          "<Later:layer name=\"L1\"/><picture picPos=\"1 2 3\" direction=\"0\" by=\"me\"><picture:filename>"
          "p.jpg</picture:filename><!-- noon --></picture></plan>\n</model>\n";
    seed("fuzz_model_report", "kept-markup.ovr", kept);
    seed("fuzz_model_report_quick", "kept-markup.ovr", kept);

    // What the parts of the elements it reads hold besides their values,
    // which the reader names as neither read nor kept: an attribute of the
    // model's tolerance and of a pipe's end, a comment in a viewpoint's
    // name, an element in a group's property and in a part of a part of a
    // target.
    const QByteArray parts = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"1\">\n"
                             "<tolerance units=\"metres\" basis=\"ISO\">0.003_0</tolerance>\n"
                             "<viewpoint index=\"2\" numImages=\"1\"><Viewpoint:name>A<!-- north -->"
                             "</Viewpoint:name><image index=\"0\" Image:name=\"gone.qjc\" numTargets=\"1\">"
                             "<Image:filename>gone.qjc</Image:filename><target index=\"0\" "
                             "targetPositionLocal=\"1 2 3\"><Target:name>T1</Target:name><resultantDistance>0"
                             "</resultantDistance><displacementVector><Target:x>0<Later:sigma/></Target:x>"
                             "<Target:y>0</Target:y><Target:z>0</Target:z></displacementVector></target></image>"
                             "</viewpoint>\n<Model:group name=\"run\"><Model:property key=\"k\" value=\"v\">"
                             "<Later:source/></Model:property><Model:pipe name=\"P1\" radius=\"0.1\">"
                             "<Model:start unit=\"m\">0,0,0</Model:start><Model:end>0,0,1</Model:end></Model:pipe>"
                             "</Model:group>\n</model>\n";
    seed("fuzz_model_report", "parts-not-kept.ovr", parts);
    seed("fuzz_model_report_quick", "parts-not-kept.ovr", parts);
}

// Every element and attribute the report reader takes. The model's own
// objects as a save writes them, with a mesh's surface and the masks of a
// cloud, and a scan node whose file is not found keeping its scan header
// and targets; then, written by hand, what only a view or a survey writes:
// the tolerance, schema, translation, survey node and survey points, a
// surveyed target, a plan with a picture.
void everyElementSeeds()
{
    // Builds a tree whose objects are placed in a fixed order, saves it as a report with its mesh
    // file, and reads that report back. The tests further down find the objects by their position,
    // so a new object placed between the others shifts the numbers there.
    auto world = std::make_unique<RotVkNode>(nullptr, nullptr, "World");
    auto* site = new RotVkNode(nullptr, world.get(), "ViewNode");
    site->setName("site");
    auto* scan = new ImageNode(nullptr, site, "ImageNode");
    scan->setName("gone\\a.qjc");
    // Ten header entries, and the check below expects as many to come back. The size 24,16 is the
    // same as that of the cloud masks made further down for this scan.
    std::vector<std::pair<std::string, std::string>> header = { { "scannerID", "14" }, { "qjcVersionNumber", "7" },
        { "ConvertedWith", "3" }, { "titleString", "Pump & <co>" }, { "SizeXY", "24,16" }, { "filterBank", "1" },
        { "elevationVelocity", "0.5" }, { "scannerPosition", "1.00000000 ,2.00000000 ,3.00000000" },
        { "scannerOrientation", "0.00000000 ,0.00000000 ,0.10000000" },
        { "scannerMatrix", "1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1" } };
    scan->setReportHeader(header);
    Target t("T1", Vector3d(1.5, -2.25, 0.125), Vector3d(0, 0, 1), true);
    t.pixelX = 12.5f;
    t.elevation = 0.25f;
    t.azimuth = -1.5f;
    t.targetType = 3;
    // The target goes in twice, first as T1 and then with its name changed to T2 and its other
    // values as before. The check wants two targets on the scan node.
    scan->addReportTarget(t);
    t.name = "T2";
    scan->addReportTarget(t);

    RotVkNode* w = world.get();
    auto* pipe = modeltext::place(w, nullptr, new PipeObject(Vector3d(1, 2, 3), Vector3d(1, 2, 5.5), 0.0625, w));
    // The name is given as UTF-8 bytes, a euro sign and two Chinese characters. None of them
    // exists in ISO-8859-1, so the saved report has to carry text beyond that set.
    pipe->setName("riser \xe2\x82\xac 12 \xe9\x85\x8d\xe7\xae\xa1");
    pipe->setColour(Vector3d(0.25, 0.75, 0.125));
    const double placement[16] = { 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1.5, -2.0, 0.25, 1 };
    pipe->setLocalTransform(placement);
    pipe->hide();
    modeltext::place(w, nullptr, new ConeObject(Vector3d(0, 0, 0), Vector3d(0, 0, 0.3), 0.1, 0.05));
    auto* skid = modeltext::place(w, nullptr, new GenericGroupObjectL(w, nullptr, 1));
    skid->setObjectType(ArCOMPOSITE_GROUP);
    skid->setName("Skid");
    skid->setProperties({ { "Equipment", "Equipment" } });
    modeltext::place(w, skid, new UnFit(w, skid, 0, ArPLANE, "plane"));
    // The mesh needs a real surface, so a file with one triangle is written first and loaded.
    // Saving the report then has something to store beside it.
    const std::string smf = scratch("surface.smf");
    writeText(smf, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    auto* mesh = modeltext::place(w, skid, new MeshObject());
    mesh->setName("tank");
    if (!mesh->load(smf)) {
        std::cerr << "mesh of the element seed not read\n";
        ++failures;
    }
    auto* cloud = modeltext::place(w, nullptr, new CloudObject(w, nullptr, 7));
    cloud->setCloudName("cloudNo7");
    // Two masks with the same six points, one taken as it is and one inverted, so the saved cloud
    // shows both states of the flag.
    for (bool inverted : { false, true }) {
        // The points run on a diagonal from (1, 2) to (6, 12), the second number going up by 2
        // each time. That keeps them between the corners 2, 1 and 12, 9 given to the mask, with
        // the second number measured across. recount() follows the last add().
        auto* mask = new CloudMask(2, 1, 12, 9, 24, 16, 2, 1);
        for (int i = 0; i < 6; ++i)
            mask->add(1 + i, 2 + 2 * i);
        mask->recount();
        mask->inverted = inverted;
        auto* record = new CloudRecord(mask);
        // The same name as the scan node above, so that the mask and the node speak of one scan.
        record->scanName = "gone\\a.qjc";
        cloud->addCloud(record);
    }
    modeltext::place(site, nullptr, new PointObject(Vector3d(2.5, -1, 0.5)));

    // The report gets a folder of its own, since a save also writes the mesh surface beside the
    // report.
    const std::string path = scratch("every/model.ovr");
    std::string error;
    if (!saveModelReport(*world, path, &error)) {
        std::cerr << "element seed not saved: " << error << "\n";
        ++failures;
    }
    world->clearNode();
    const QByteArray saved = fileBytes(path);
    ModelReportData data;
    ModelReportError readError;
    const bool read = parseModelReport(saved, data, readError);
    // The sizes are tested before the elements behind them are used. After a failed read, or with
    // too few objects, the chain stops before it would index an empty list, so the order of these
    // tests must stay. Object 2 is the skid, with the mesh as its second child, and object 3 is
    // the cloud.
    const bool whole = read && data.viewpoints.size() == 1 && data.viewpoints[0].images.size() == 1
        && data.viewpoints[0].images[0].header.size() == header.size()
        && data.viewpoints[0].images[0].targets.size() == 2 && data.objects.size() == 4
        && data.objects[2].children.size() == 2 && !data.objects[2].children[1].fileName.empty()
        && data.objects[3].masks.size() == 2;
    // A report that differs from the tree is counted and still seeded below, so the corpus always
    // gets what the writer wrote.
    if (!whole) {
        std::cerr << "element seed did not read back: " << readError.message << "\n";
        ++failures;
    }
    seed("fuzz_model_report", "every-object.ovr", saved);
    seed("fuzz_model_report_quick", "every-object.ovr", saved);

    // The parts belong together: the target alpha has the position 11.25, 2, 3, the same as the
    // survey point alpha, and its displacement of 0.02 lies along x and so equals the resultant
    // distance. At the end stand two meshes, one naming a file outside the report's folder and one
    // a file right beside the report.
    const QByteArray surveyed
        = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
          "<model xmlns=\"Modeller\" numViewpoints=\"2\">\n"
          "   <Model:filename>C:\\models\\plant.ovr</Model:filename>\n"
          "   <tolerance units=\"metres\">0.003_1</tolerance>\n"
          "   <schema>notes</schema>\n"
          "   <keptAnnotations>StartAnnotation\r\nType,110\r\nLabel,Gap 3\r\n</keptAnnotations>\n"
          "   <SystemTranslation>1000.5,2000.25,-3.125</SystemTranslation>\n"
          "   <recoveryOf kind=\"database\" path=\"plant &amp; co\" database=\"the folder /data\"/>\n"
          "   <viewpoint index=\"2\" numImages=\"2\" viewpointMatrix=\"1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1\">\n"
          "      <Viewpoint:name>Survey</Viewpoint:name>\n"
          "      <image index=\"0\" Image:name=\"survey\" imageMatrix=\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\">\n"
          "      <surveyPoint index=\"0\"><SurveyPoint:name>alpha</SurveyPoint:name>"
          "<SurveyPoint:vector><SurveyPoint:x>11.25</SurveyPoint:x><SurveyPoint:y>2</SurveyPoint:y>"
          "<SurveyPoint:z>3</SurveyPoint:z></SurveyPoint:vector></surveyPoint>\n"
          "      </image>\n"
          "      <image index=\"0\" Image:name=\"Bundle\"/>\n"
          "      <surveyPoint index=\"0\"><SurveyPoint:name>beta</SurveyPoint:name>"
          "<SurveyPoint:vector><SurveyPoint:x>1</SurveyPoint:x><SurveyPoint:y>2</SurveyPoint:y>"
          "<SurveyPoint:z>3</SurveyPoint:z></SurveyPoint:vector></surveyPoint>\n"
          "   </viewpoint>\n"
          "   <viewpoint index=\"3\" numImages=\"1\"><Viewpoint:name>site</Viewpoint:name>\n"
          "      <image index=\"0\" Image:name=\"s1\\a.qjc\" numTargets=\"1\">\n"
          "         <target index=\"0\" targetPosition=\"\n11.25\t2\t3\t\" "
          "targetPositionLocal=\"\n1\t2\t3\t\" posX=\"2\" posY=\"3\" elev=\"0.1\" azi=\"0.2\" "
          "activeNormal=\"1\" targetNormal=\"0,0,1\" targetType=\"3\" targetOrientation=\"0\" "
          "warning=\"No correspondence with survey data exists!\">\n"
          "            <Target:name>alpha</Target:name>\n"
          "            <resultantDistance>0.02</resultantDistance>\n"
          "            <displacementVector><Target:x>0.02</Target:x><Target:y>0</Target:y>"
          "<Target:z>0</Target:z></displacementVector>\n"
          "         </target>\n"
          "      </image>\n"
          "   </viewpoint>\n"
          "\t<plan origin=\"1 2 3\" direction=\"45\" scanSitesLowerLimit=\"-1e+07\" "
          "scanSitesUpperLimit=\"1e+07\" eyeHeightDbleClick=\"1.5\" modelRefPntX=\"1\" "
          "modelRefPntY=\"2\" planRefPntX=\"3\" planRefPntY=\"4\" scale=\"100\" >\n"
          "\t\t<plan:filename>plans\\floor.dxf</plan:filename>\n"
          "\t\t<picture picPos=\"1 2 3\" direction=\"45\" >"
          "<picture:filename>pics\\a.jpg</picture:filename></picture>\n"
          "\t</plan>\n"
          "   <Model:mesh name=\"outside\"><Model:file>../elsewhere.smf</Model:file></Model:mesh>\n"
          "   <Model:mesh name=\"first form\"><Model:file>model-mesh1.smf</Model:file></Model:mesh>\n"
          "</model>\n<!--0410000001234-->\n";
    seed("fuzz_model_report", "survey-and-plans.ovr", surveyed);
    seed("fuzz_model_report_quick", "survey-and-plans.ovr", surveyed);

    // What a report must never cost more for: one surface named by two
    // meshes (read once), a plan beside the report, and a document type
    // whose entity would expand (refused before anything is read).
    const QByteArray shared
        = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"0\">\n"
          "<Model:mesh name=\"a\"><Model:file>model.ovr-meshes/mesh1.smf</Model:file></Model:mesh>\n"
          "<Model:mesh name=\"b\"><Model:file>model.ovr-meshes/mesh1.smf</Model:file></Model:mesh>\n"
          "<Model:mesh name=\"c\"><Model:file>./model.ovr-meshes/../model-mesh1.smf</Model:file>"
          "</Model:mesh>\n"
          "\t<plan origin=\"0 0 0\" scale=\"1\" >\n\t\t<plan:filename>plan.dxf</plan:filename>\n"
          "\t</plan>\n</model>\n";
    // The path of the third mesh goes into the surface folder and out again, so it comes down to
    // model-mesh1.smf beside the report. The first two name one file in the same words.
    seed("fuzz_model_report", "shared-surface-and-plan.ovr", shared);
    seed("fuzz_model_report_quick", "shared-surface-and-plan.ovr", shared);
    // The entity has 16 characters and is named four times, so it would grow to 64. The seed gives
    // the fuzzer the shape of such a document while staying short itself.
    const QByteArray doctype = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                               "<!DOCTYPE model [<!ENTITY e \"AAAAAAAAAAAAAAAA\">]>\n"
                               "<model numViewpoints=\"0\"><schema>&e;&e;&e;&e;</schema></model>\n";
    seed("fuzz_model_report", "document-type.ovr", doctype);
    seed("fuzz_model_report_quick", "document-type.ovr", doctype);

    // The objects the reader takes as the report streams past (pipes,
    // cones, points and placeholders holding only what it reads) in every
    // element that holds them, beside the forms it leaves to the tree: a
    // comment, a processing instruction, an unknown attribute, a repeated
    // part, a fault, references and CDATA, a group it cannot read and an
    // element it does not know holding pipes.
    const QByteArray streamed
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model numViewpoints=\"1\">\n"
          "<viewpoint index=\"0\"><Viewpoint:name>V</Viewpoint:name>"
          "<image index=\"0\" Image:name=\"s.qjc\" numTargets=\"0\"><Model:pipe name=\"I1\" radius=\"0.05\">"
          "<Model:start>0,0,0</Model:start><Model:end>0,0,1</Model:end></Model:pipe><Model:group name=\"ig\">"
          "<Model:point name=\"IX\"><Model:position>1,2,3</Model:position></Model:point></Model:group></image>"
          "<Model:placeholder name=\"VH\" type=\"12\"/></viewpoint>\n"
          "<Model:pipe radius=\"0.05\" name=\"A&amp;B&#x41;\" type=\"7\" colour=\"1,0,0.5\" hidden=\"1\" "
          "transform=\"1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1\"><Model:start><![CDATA[0,0,1]]></Model:start>"
          "<Model:end>1.5,0.25,1</Model:end></Model:pipe>\n"
          "<Model:group name=\"run\" flags=\"2\"><Model:property key=\"line\" value=\"L-1\"/>"
          "<Model:cone name=\"C1\" radius=\"0.1\" endRadius=\"0.05\"><Model:start>0,0,0</Model:start>"
          "<Model:end>0,0,1</Model:end></Model:cone><Model:group name=\"inner\"><Model:pipe name=\"P2\" "
          "radius=\"1e-3\"><Model:start>+1,-0,1E3</Model:start><Model:end>0,0,1</Model:end></Model:pipe>"
          "</Model:group><Model:pipe name=\"P3\" radius=\"0.05\"><!-- checked --><Model:start>0,0,0"
          "</Model:start><?mark?><Model:end>0,0,1</Model:end></Model:pipe><Model:pipe name=\"P4\" radius=\"0.05\" "
          "insulation=\"50 mm\"><Model:start>0,0,0</Model:start><Model:end>0,0,1</Model:end><Model:end>9,9,9"
          "</Model:end></Model:pipe><Model:pipe name=\"bad\"><Model:start>0,0,0</Model:start></Model:pipe>"
          "</Model:group>\n<Model:group name=\"odd\" type=\"x\"><Model:pipe name=\"G1\" radius=\"0.05\">"
          "<Model:start>0,0,0</Model:start><Model:end>0,0,1</Model:end></Model:pipe></Model:group>\n"
          "<Model:tank name=\"T-1\"><Model:pipe name=\"K1\" radius=\"0.05\"><Model:start>0,0,0</Model:start>"
          "<Model:end>0,0,1</Model:end></Model:pipe></Model:tank>\n"
          "<Model:point name=\"X1\"><Model:position>1,2,3</Model:position></Model:point>\n</model>\n";
    // Some values are written in less common ways: the start +1,-0,1E3 stands for 1, 0 and 1000,
    // and the first pipe's name comes out as A&BA once its two references are resolved. The pipe
    // named bad has neither a radius nor an end.
    seed("fuzz_model_report", "streamed-objects.ovr", streamed);
    seed("fuzz_model_report_quick", "streamed-objects.ovr", streamed);
}

} // namespace

// A model of two viewpoints, one with two scan nodes with poses and
// targets, as the report writer writes it.
void modelReportSeeds()
{
    // The world stays alive over the calls of the two other report functions, which build trees of
    // their own.
    auto world = std::make_unique<RotVkNode>(nullptr, nullptr, "World");
    auto* site = new RotVkNode(nullptr, world.get(), "ViewNode");
    site->setName("site & <north>");
    // The pose is set first and the matrices are rebuilt from it afterwards, before the report is
    // built. The scan nodes below do the same with their own numbers.
    site->setRT(0.01, -0.02, 0.3, 10.25, 0.5, -0.75);
    site->rebuildMatrices();
    for (const char* name : { "s1\\a.qjc", "s1\\b.qjc" }) {
        auto* scan = new ImageNode(nullptr, site, "ImageNode");
        scan->setName(name);
        scan->setRT(0, 0, 0.05, 0.1, 0.2, 0.3);
        scan->rebuildMatrices();
        // Character 3 of the name is the letter after the backslash, which is one character in
        // memory. The two scans thus get the targets Ta and Tb.
        Target t("T" + std::string(name).substr(3, 1), Vector3d(1.5, -2.25, 0.125), Vector3d(0, 0, 1), false);
        t.pixelX = 120.5f;
        t.pixelY = 33.0f;
        scan->getTargetMap().insert(t);
    }
    // This viewpoint has no scan nodes, so the report also holds an empty one. The check below
    // counts it among the two.
    auto* north = new RotVkNode(nullptr, world.get(), "ViewNode");
    north->setName("north");
    const std::string report = buildModelReport(*world);
    const std::string text = report + fileChecksumComment(report);
    ModelReportData data;
    ModelReportError error;
    if (!parseModelReport(QByteArray::fromStdString(text), data, error) || data.viewpoints.size() != 2) {
        std::cerr << "model report seed did not read back: " << error.message << "\n";
        ++failures;
    }
    seed("fuzz_model_report", "two-viewpoints.ovr", QByteArray::fromStdString(text));
    // main() does not call these two functions itself; they run from here, after the seed for the
    // two viewpoints.
    modelObjectSeeds();
    everyElementSeeds();
    // The report viewer is a target of its own and gets the same text as the report reader.
    seed("fuzz_report_viewer", "two-viewpoints.ovr", QByteArray::fromStdString(text));
    // A displacement of a target 25 m away, judged by angle.
    seed("fuzz_report_viewer", "displacement.ovr",
        QByteArray("<model>\n   <tolerance units=\"metres\">0.01_1</tolerance>\n   <viewpoint index = \"2\">\n"
                   "      <image>\n         <Image:filename>a.qjc</Image:filename>\n"
                   "         <target index = \"0\"\n   targetPositionLocal = \"15\t20\t0\">\n"
                   "            <Target:name>T1</Target:name>\n"
                   "            <resultantDistance>0.02</resultantDistance>\n            <displacementVector>\n"
                   "               <Target:x>0.02</Target:x>\n            </displacementVector>\n"
                   "         </target>\n      </image>\n   </viewpoint>\n</model>\n"));
    // Nodes own no children: the world clears its tree.
    world->clearNode();
}

// A store of a measurement, a tie-in and a labelled annotation with two
// further scans and its maker, as the store writes its file.
void annotationSeeds()
{
    // The three annotations have the kinds 110, 111 and 112. The tie-in also has a second
    // placement, whose point is set to (0, 0, 1) before the store gets it.
    AnnotationStore store(nullptr);
    store.append(new AnnotationScan(110, "distance 1", "Measurements", Vector3d(1, 2, 3), "s1.qjc", 10, 20, nullptr));
    auto* tieIn = new AnnotationScan(111, "TI-7", "Tie-ins", Vector3d(4.5, -1, 0.25), "s2.qjc", 300, 41, nullptr);
    tieIn->placement2.point = Vector3d(0, 0, 1);
    store.append(tieIn);
    // The label holds a comma, the sign that also parts a word from its value in the lines of
    // these files. The two further scans are added once with true and once with false.
    auto* labelled = new AnnotationScan(112, "Pump P-101, inlet", "Pumps", Vector3d(-3, 7, 1.5), "s1.qjc", 5, 6, nullptr);
    labelled->addScan("s2.qjc", true, nullptr);
    labelled->addScan("s3.qjc", false, nullptr);
    // Who made it and when, as every annotation this program makes says.
    labelled->createdBy = "alice";
    labelled->createdAt = "2024-05-01 10:00:00";
    store.append(labelled);
    std::ostringstream text;
    store.writeTo(text);
    seed("fuzz_annotations", "three-kinds.ano", QByteArray::fromStdString(text.str()));

    // Texts outside ASCII: written in UTF-8 with the line that says so, and
    // as older programs wrote them, in Latin-1 without it.
    AnnotationStore typed(nullptr);
    // The letters outside ASCII stand in the source as they are, and the replacements below search
    // for the same bytes. The source has to be compiled as UTF-8, or the searches would find
    // nothing.
    auto* valve = new AnnotationScan(111, "Valve V-101 Grüe", "None", Vector3d(1, 2, 3), "", 0, 0, nullptr);
    valve->placement2.point = Vector3d(0, 0, 1);
    valve->addScan("Süd.qjc", true, nullptr);
    typed.append(valve);
    typed.append(new AnnotationScan(112, "配管 €12 <ä&> 😀", "Kälte", Vector3d(-3, 7, 1.5), "Süd.qjc", 5, 6, nullptr));
    std::ostringstream utf8;
    typed.writeTo(utf8);
    seed("fuzz_annotations", "utf8-marked.ano", QByteArray::fromStdString(utf8.str()));
    // Starts from a copy of the marked text and edits it, so the layout of the lines stays what
    // the store writes. The line with the encoding is taken out together with its newline.
    QByteArray latin1 = QByteArray::fromStdString(utf8.str());
    latin1.replace("TextEncoding,UTF-8\n", "");
    // The octal escape ends after three digits. In hexadecimal the letter e that follows would be
    // read as another digit of the number.
    latin1.replace("Valve V-101 Grüe", "Valve V-101 Gr\374e");
    latin1.replace("Kälte", "K\344lte");
    seed("fuzz_annotations", "latin1-older.ano", latin1);
    // The lock file of a model report names the program that has it open.
    DocumentLockHolder holder;
    // The lock is made as text in memory, with no lock file on the disk, and is seeded under the
    // annotations target.
    holder.program = "orvNT";
    holder.user = "alice";
    holder.host = "ws12";
    holder.process = 4711;
    seed("fuzz_annotations", "model.olk", QByteArray::fromStdString(documentLockText(holder)));
}

// Cache files as a bubble window builds them: version 4, version 3 with a
// palette, version 2 (the same keys but the range scale); and a version-1
// file with its fixed header and no range tiles. The scan's width and height
// go in front of the file.
void bubbleSeeds()
{
    // One row for each cache file, with the name of its seed, the version to write and whether a
    // palette goes in. Version 1 is missing because it is put together by hand further down.
    struct Kind {
        const char* name;
        int version;
        bool palette;
    } kinds[] = { { "v4.int", 4, false }, { "v3-palette.int", 3, true }, { "v2.int", 2, false } };
    const int width = 24, height = 10;
    for (const Kind& k : kinds) {
        const std::string base = fuzz::folder() + "/bubble-v" + std::to_string(k.version);
        {
            // The image lives in a block of its own, so it is gone before fileBytes reads what it
            // wrote. The settings come before open(), which makes the file.
            BubbleImage image;
            image.setTileSize(4);
            image.setVersionToWrite(k.version);
            image.setAngles(0.0f, 180.0f, 12.0f, 156.0f);
            image.setColumnOffset(1);
            if (k.palette) {
                image.colourMode = 2;
                // Entry 2 becomes 0xff020406. Entry 255 is the only one whose product needs more
                // than 24 bits; the extra bit falls into the top byte, which is ff already, so the
                // result is 0xff0100fd.
                for (int i = 0; i < 256; ++i)
                    image.palette[i] = static_cast<std::int32_t>(0xff000000u | (i * 0x010203u));
            }
            // open() hands out the place for the codes. It and the filled flags are tested
            // together, since both are written through below; when either is null this version is
            // counted as failed and the loop goes on to the next.
            unsigned char* codes = image.open(base + ".int", width, height);
            if (!codes || !image.getFilled()) {
                std::cerr << "bubble seed " << k.name << " not made\n";
                ++failures;
                continue;
            }
            // The image has 24 * 10 = 240 pixels, so the codes run from 1 to 240. No pixel gets 0,
            // and the remainder would matter only in an image of more than 250 pixels.
            for (int i = 0; i < width * height; ++i)
                codes[i] = static_cast<unsigned char>(1 + i % 250);
            for (int t = 0; t < image.getTilesAcross() * image.getTilesDown(); ++t)
                image.setRangeTile(t, static_cast<std::uint16_t>(1000 + t));
            // One byte for each of the 24 columns, all marked as filled.
            std::memset(image.getFilled(), 1, width);
        }
        QByteArray bytes = fileBytes(base + ".int");
        // The bytes are in memory by now, so the cache file can go.
        std::remove((base + ".int").c_str());
        // Width and height as two 16-bit little-endian numbers: 18 00 0a 00 in hexadecimal. The
        // high bytes are fixed at 0, and the compiler refuses a width or height above 255 in this
        // list.
        const unsigned char size[4] = { width, 0, height, 0 };
        bytes.prepend(reinterpret_cast<const char*>(size), 4);
        seed("fuzz_bubble_cache", k.name, bytes);
    }

    // Version 1: version, width, height and the four angles as seven
    // little-endian words in an 8192-byte header, then the codes.
    QByteArray v1(8192 + width * height, '\0');
    // Puts the lowest byte first whatever the machine's own order is. The width of 24 at offset 4
    // becomes 18 00 00 00.
    auto word = [&v1](int offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            v1[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    };
    // Copies the bits of the float unchanged instead of converting its value. 180 has the bits
    // 0x43340000 and is stored as 00 00 34 43.
    auto real = [&word](int offset, float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        word(offset, bits);
    };
    word(0, 1);
    word(4, width);
    word(8, height);
    real(12, 0.0f);
    real(16, 180.0f);
    real(20, 12.0f);
    real(24, 156.0f);
    for (int i = 0; i < width * height; ++i)
        v1[8192 + i] = static_cast<char>(1 + i % 250);
    // Comes after the header and the codes have been filled in, since the offsets used above count
    // from the start of the cache file and the four size bytes would shift them.
    const unsigned char size[4] = { width, 0, height, 0 };
    v1.prepend(reinterpret_cast<const char*>(size), 4);
    seed("fuzz_bubble_cache", "v1.int", v1);
}

// The file name is part of the settings, so the writer gets its path from there and the same field
// is used to read the file back.
void workspaceSeeds()
{
    WorkspaceSettings settings;
    settings.fileName = scratch("seed.lwk");
    settings.posX3D = 12;
    settings.sizeX3D = 800;
    settings.sizeY3D = 600;
    settings.showingPlan = true;
    settings.floorZoom = 2.5f;
    settings.floorXPos = -10.125f;
    // The five lists run in parallel, one entry in each for every plan window, so they must grow
    // together. The second window stands at 100, 50 with a zoom of 2.5. The bubble lists below
    // follow the same rule with one window.
    for (int i = 0; i < 2; ++i) {
        settings.posX2D.push_back(100 * i);
        settings.posY2D.push_back(50);
        settings.sizeX2D.push_back(400);
        settings.sizeY2D.push_back(300);
        settings.zoom2D.push_back(1.5f + i);
    }
    settings.posXBubble = { 5 };
    settings.posYBubble = { 6 };
    settings.sizeXBubble = { 640 };
    settings.sizeYBubble = { 480 };
    settings.zoomBubble = { 0.75f };
    if (!writeWorkspaceSettings(settings))
        ++failures;
    seed("fuzz_workspace", "two-windows.lwk", fileBytes(settings.fileName));
}

// A walk-through as a bubble view records it, and one with the lines a
// hand-edited file may have.
void viewSequenceSeeds()
{
    // The third numbers include 0.125, a fraction that binary stores exactly. The edited text has
    // blanks round numbers, CR LF line ends, a missing third value, a negative number, an exponent
    // (1.5e1 is 15) and a line of commas alone.
    const std::string recorded = storedViewsText({ { 200, 150, 1 }, { 260, 140, 2 }, { 10, 20, 0.125 } });
    seed("fuzz_view_sequence", "recorded.ssq", QByteArray::fromStdString(recorded));
    seed("fuzz_view_sequence", "edited.ssq", "100,200\r\n 7, 8,2.5\r\n-3,9,1.5e1\n,,\n");
}

// A plug-in's session: version check, viewpoint, picture, measurement,
// extents, a volume and its reset, and two triangles after the NUL byte
// (vertex numbers 1, 2, 3 and 1, 3, 4).
void cadCommandSeeds()
{
    // The order matters: the picture is 0 by 0 until a viewpoint gives it a size. The first one
    // makes it 64 by 48, so the pixel 10, 20 lies inside. viewPointAcad takes two matrices of 16
    // numbers and then the size, 34 numbers in all.
    seed("fuzz_cad_commands", "session",
        "checkVersion 3 80 0 4\ngetVersion\nviewpoint 1 0 0  0 0 1  0 -1 0  0 0 0  0 0 0  8 8 0  64 48\n"
        "Picture\nmeasurePoint 10 20\r\ngetExtents\ndefineVolume 1.5 -2 0.25 4 4 2\nresetVolume\n"
        "viewPointAcad 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 32 32\n"
        "getCellPathv7\ngetCellPathv8\nload none.qjc\nexit\n");
    QByteArray withTriangles = "renderObject 2\nrenderObject 0\nrenderObject -1\n";
    // The NUL is appended as a character, because inside the literal it would end the text. It
    // parts the command lines from the triangle bytes.
    withTriangles.append('\0');
    // Vertex numbers start at 1. The two triangles share the edge between 1 and 3, and the array
    // adds 6 * 4 = 24 bytes.
    const qint32 triangles[6] = { 1, 2, 3, 1, 3, 4 };
    withTriangles.append(reinterpret_cast<const char*>(triangles), sizeof triangles);
    seed("fuzz_cad_commands", "triangles", withTriangles);
    // Lines the link refuses: arguments missing or no numbers, an unknown
    // word, a file that is no scan.
    seed("fuzz_cad_commands", "refused",
        "viewpoint 1 2\nviewpoint abc def\nviewPointAcad 1 0 0 0\nmeasurePoint x y\ndefineVolume 0 0 zero 1 1 1\n"
        "checkVersion 3 80\nrenderObject many\nViewpoint 1 2\nload\nload none.txt\n");
    // Lines too long, one with its newline and one without, the link going
    // on after them; handed over in pieces of 1,311 bytes (the first byte,
    // an empty line, gives the size).
    seed("fuzz_cad_commands", "overlong",
        "\nviewpoint " + QByteArray(17000, '1') + "\ngetVersion\n" + QByteArray(17000, 'x'));
    // The longest line the link takes, ended by CR LF, which counts as its
    // newline alone.
    seed("fuzz_cad_commands", "longest", "\ngetVersion" + QByteArray(16383 - 10, ' ') + "\r\ncheckVersion 3 80 0 4\n");
    // More refused lines than are named: the rest counted, what they write
    // held and dropped, and a command run after them.
    QByteArray flood;
    // Three kinds of refused line take turns, 50 of each: an unknown word, a viewpoint with too
    // few numbers and a volume with a negative side.
    for (int i = 0; i < 150; ++i)
        flood += i % 3 == 0 ? "nonsense\n" : i % 3 == 1 ? "viewpoint 1 2\n" : "defineVolume 0 0 0 -1 1 1\n";
    seed("fuzz_cad_commands", "flood", flood + "checkVersion 3 80 0 4\n");
}

// Three tables pass through the program's own writer: an ordinary one, one with awkward texts and
// one with nothing in it.
void standardsSeeds()
{
    StandardsTableData pipes(7, "", "", "", "", "", {});
    // A row has two strings for every column, the text shown and the settings that go with it, so
    // three headings need six strings. The sizes are shown in millimetres and set in metres: 21.3
    // beside da=0.021336. The last row has a column with no settings.
    pipes.setContents("Piping", "ASME B36.10M", "", { "NPS", "DN", "Outside diameter (mm)" },
        { { "1/2", "da=0.021336;dn=15", "15", "dn=15", "21.3", "da=0.021336" },
            { "1 1/2", "da=0.04826;dn=40", "40", "dn=40", "48.3", "da=0.04826" },
            { "2", "da=0.060325;dn=50", "-", "", "60.3", "da=0.060325" } });
    seed("fuzz_standards", "pipes.sta", QByteArray::fromStdString(writeStandardsTable(pipes)));
    StandardsTableData sections(34, "", "", "", "", "", {});
    // Tabs and a newline stand inside the texts, where the writer has to keep them apart from the
    // layout of its own file. The second row has settings with a value that is no number, with no
    // value and with no name.
    sections.setContents("Struc\tural", "EN 10056-1", "L\tangle\n", { "Size (a x a x t)", "Sch\t40" },
        { { "50x50x5", "L 50x50x5;h=0.05;w=0.05;th=0.005;m_grade=S355;ct=1,2,3,4,5,6", "x", "not_x=1" },
            { "1x2x3x4", "h=abc;w=;=", "#", "m_grade=S275" } });
    seed("fuzz_standards", "angles.sta", QByteArray::fromStdString(writeStandardsTable(sections)));
    StandardsTableData empty(33, "", "", "", "", "", {});
    // No headings, and two rows without a single entry.
    empty.setContents("", "", "", {}, { {}, {} });
    seed("fuzz_standards", "empty.sta", QByteArray::fromStdString(writeStandardsTable(empty)));
}

// A depth file of 4 x 3 values behind its size, and one a value short.
void planViewDepthSeeds()
{
    // The two bytes in front are the width and the height, 4 and 3, which ask for 12 values. The
    // length is given outright, as the bytes are numbers and not text.
    QByteArray whole("\x04\x03", 2);
    for (int i = 0; i < 12; ++i) {
        // Values 0, 5 and 10 are 1000, far from the rest; the others go down in quarters to -2.75
        // at i = 11.
        const float depth = i % 5 == 0 ? 1000.0f : -0.25f * float(i);
        char bytes[4];
        // Converted by hand so that the file has the same bytes on a machine of either byte order.
        qToLittleEndian<float>(depth, bytes);
        whole.append(bytes, 4);
    }
    seed("fuzz_plan_view_depth", "depths", whole);
    // The whole file has 2 + 12 * 4 = 50 bytes. Dropping the last float leaves 46, while the size
    // in front still promises 12 values.
    seed("fuzz_plan_view_depth", "short", whole.left(whole.size() - 4));
}

// Answers 2 when the call is wrong, 1 when a seed failed and 0 otherwise. Each seed function
// stands for itself and none of them stops the run.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: orv_fuzz_seeds <corpus folder>\n";
        return 2;
    }
    // The scan nodes of the model-report seed make their cursors.
    fuzz::setUp(true);
    corpus = argv[1];
    optionsSeeds();
    modelReportQuickSeeds();
    xyzimSeeds();
    simpleScanSeeds();
    pointSeeds();
    targetSeeds();
    qjsAndQjcSeeds();
    calibrationSeeds();
    meshSeeds();
    dxfSeeds();
    modelReportSeeds();
    annotationSeeds();
    bubbleSeeds();
    workspaceSeeds();
    viewSequenceSeeds();
    cadCommandSeeds();
    standardsSeeds();
    planViewDepthSeeds();
    fuzz::clearFolder();
    QDir().rmdir(QString::fromStdString(fuzz::folder()));
    return failures ? 1 : 0;
}
