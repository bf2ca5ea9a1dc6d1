#include "registration/ReportDisplay.h"

#include "math/Trace.h"
#include "model/scenetree/ModelReportNames.h"
#include "model/scenetree/SceneViewHooks.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "services/ProgramInfo.h"
#include "view3d/ThreeDrawClass.h"

#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QResizeEvent>
#include <QTextEdit>
#include <QXmlStreamReader>

#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <vector>

namespace {

const QColor reportOrange(255, 127, 0);

// The displacement nodes compare their text by this range unless the
// target says how far it was from the scanner.
constexpr double defaultTargetRange = 10.0;

// The number a text starts with ("0.5.1" gives 0.5, "" gives 0).
double leadingNumber(const QString& text)
{
    QString prefix;
    bool point = false;
    for (QChar c : text) {
        if (c == QLatin1Char('.')) {
            if (point)
                break;
            point = true;
        } else if (!c.isDigit()) {
            break;
        }
        prefix += c;
    }
    bool ok = false;
    const double value = prefix.toDouble(&ok);
    return ok ? value : 0.0;
}

// Sets flag on item and every ancestor.
void markUpwards(QTreeWidgetItem* item, bool ReportItem::*flag)
{
    for (; item; item = item->parent())
        if (auto* r = dynamic_cast<ReportItem*>(item))
            r->*flag = true;
}

void forEachItem(QTreeWidget* view, const std::function<void(ReportItem*)>& fn)
{
    std::vector<QTreeWidgetItem*> stack;
    for (int i = view->topLevelItemCount() - 1; i >= 0; --i)
        stack.push_back(view->topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        if (auto* r = dynamic_cast<ReportItem*>(item))
            fn(r);
        for (int i = item->childCount() - 1; i >= 0; --i)
            stack.push_back(item->child(i));
    }
}

ReportItem* findById(QTreeWidget* view, int id)
{
    ReportItem* found = nullptr;
    forEachItem(view, [&](ReportItem* r) {
        if (!found && r->itemId == id)
            found = r;
    });
    return found;
}

// What a "targetPositionLocal" attribute gives: the target's distance from
// the scanner, when it holds three numbers. The writer separates them by
// tabs, which the XML reader hands over as blanks.
bool rangeOf(const QString& position, double& range)
{
    const QStringList parts = position.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.size() < 3)
        return false;
    double v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok)
            return false;
    }
    range = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return true;
}

// The main window owns the viewer as its child; the pointer forgets it when
// it goes.
QPointer<ReportWindow>& viewerWindow()
{
    static QPointer<ReportWindow> window;
    return window;
}

} // namespace

// ---- ReportItem ----

ReportItem::ReportItem(QTreeWidget* view, const QString& label, int id)
    : QTreeWidgetItem(view)
    , itemId(id)
{
    setText(0, label);
}

ReportItem::ReportItem(QTreeWidgetItem* parent, QTreeWidgetItem* after, const QString& label, int id)
    : QTreeWidgetItem(parent, after)
    , itemId(id)
{
    setText(0, label);
}

QVariant ReportItem::data(int column, int role) const
{
    if (role == Qt::ForegroundRole) {
        if (beyondTolerance)
            return QColor(Qt::red);
        if (nearTolerance)
            return reportOrange;
        if (withinTolerance)
            return QColor(Qt::darkGreen);
        if (partlyMatched)
            return QColor(Qt::blue);
    }
    return QTreeWidgetItem::data(column, role);
}

// ---- reading ----

// The reader's states, as the elements nest.
class ReportXmlHandler {
public:
    ReportXmlHandler(ReportDisplay& display, ReportView& view)
        : display(display)
        , view(view)
    {
    }

    // Reads the whole input; false with the reason when it is not a
    // readable report.
    bool read(QIODevice& input, QString& problem)
    {
        QXmlStreamReader xml(&input);
        xml.setNamespaceProcessing(false);
        while (!xml.atEnd()) {
            switch (xml.readNext()) {
            case QXmlStreamReader::StartElement: startElement(xml); break;
            case QXmlStreamReader::EndElement: endElement(xml.qualifiedName().toString()); break;
            case QXmlStreamReader::Characters: characters(xml.text().toString()); break;
            default: break;
            }
        }
        if (xml.hasError()) {
            problem = QStringLiteral("%1 (line %2)").arg(xml.errorString()).arg(xml.lineNumber());
            return false;
        }
        return true;
    }

private:
    ReportItem* top() const { return stack.empty() ? nullptr : stack.back(); }

    // A node labelled label; the "Model" node at the top, any other under
    // the top of the stack. Every element of a state pushes one entry, so
    // that its end pops it: null where no node could be made (a "Model" in
    // a model, an element outside one).
    ReportItem* push(const QString& label, const QXmlStreamAttributes& attributes, bool model)
    {
        ReportItem* item = nullptr;
        ReportItem* parent = top();
        if (model && stack.empty()) {
            item = new ReportItem(&view, label, nextId++);
        } else if (!model && parent) {
            QTreeWidgetItem* last = parent->childCount() ? parent->child(parent->childCount() - 1) : nullptr;
            item = new ReportItem(parent, last, label, nextId++);
        } else {
            stack.push_back(nullptr);
            return nullptr;
        }
        QString details;
        for (const QXmlStreamAttribute& a : attributes)
            details += a.qualifiedName().toString() + QLatin1Char('\t') + a.value().toString() + QLatin1Char('\n');
        item->details = details.isEmpty() ? QStringLiteral("No details for this node") : details;
        stack.push_back(item);
        if (model)
            item->setExpanded(true);
        return item;
    }

    void startElement(QXmlStreamReader& xml)
    {
        const QString name = xml.qualifiedName().toString();
        const QXmlStreamAttributes attributes = xml.attributes();
        elementName = name;
        struct Step {
            int from;
            const char* element;
            int to;
            const char* label;
            bool value;
        };
        static const Step steps[] = {
            { 0, ovr::Model, 1, "Model", false },
            { 1, ovr::Viewpoint, 3, "Viewpoint", false },
            { 1, ovr::Tolerance, 2, "Tolerance", false },
            { 3, ovr::Image, 5, "Image", false },
            { 5, ovr::Target, 6, "Target", false },
            { 5, ovr::SurveyPoint, 4, "Survey point", false },
            { 4, ovr::SurveyPointVector, 9, "Vector", false },
            { 6, ovr::ResultantDistance, 7, "Displacement from survey or bundle", true },
            { 6, ovr::DisplacementVector, 8, "Vector", false },
            { 8, ovr::TargetX, 10, nullptr, true },
            { 8, ovr::TargetY, 10, nullptr, true },
            { 8, ovr::TargetZ, 10, nullptr, true },
            { 9, ovr::SurveyPointX, 10, nullptr, false },
            { 9, ovr::SurveyPointY, 10, nullptr, false },
            { 9, ovr::SurveyPointZ, 10, nullptr, false },
        };
        for (const Step& s : steps) {
            if (state != s.from || name != QLatin1String(s.element))
                continue;
            if (s.to == 6)
                targetAttributes = attributes;
            state = s.to;
            const QString label = s.label ? QString::fromLatin1(s.label) : xml.name().toString();
            if (ReportItem* item = push(label, attributes, s.from == 0)) {
                item->isValue = s.value;
                if (name == QLatin1String(ovr::Tolerance)) {
                    item->setFlags(item->flags() | Qt::ItemIsEditable);
                    toleranceItems.push_back(item);
                }
            }
            return;
        }
    }

    void endElement(const QString& name)
    {
        struct Back {
            int from;
            const char* element;
        };
        static const Back backs[] = { { 1, ovr::Model }, { 2, ovr::Tolerance }, { 3, ovr::Viewpoint },
            { 4, ovr::SurveyPoint }, { 5, ovr::Image }, { 6, ovr::Target }, { 7, ovr::ResultantDistance },
            { 8, ovr::DisplacementVector }, { 9, ovr::SurveyPointVector } };
        static const int to[] = { 0, 1, 1, 5, 3, 5, 6, 6, 4 };
        int next = -1;
        if (state == 10 && (name == QLatin1String(ovr::TargetX) || name == QLatin1String(ovr::TargetY)
                || name == QLatin1String(ovr::TargetZ) || name == QLatin1String(ovr::SurveyPointX)
                || name == QLatin1String(ovr::SurveyPointY) || name == QLatin1String(ovr::SurveyPointZ))) {
            next = name.startsWith(QLatin1String("SurveyPoint")) ? 9 : 8;
        } else {
            for (std::size_t i = 0; i < std::size(backs); ++i)
                if (state == backs[i].from && name == QLatin1String(backs[i].element))
                    next = to[i];
        }
        if (next < 0)
            return;
        if (state == 5)
            judgeImage();
        if (!stack.empty())
            stack.pop_back();
        state = next;
        elementName.clear();
    }

    // An image that shows a file name: fewer than three children with
    // children of their own make it red, else a child without any blue.
    void judgeImage()
    {
        ReportItem* image = top();
        if (!image || image->text(1).isEmpty())
            return;
        int matched = 0;
        bool unmatched = false;
        for (int i = 0; i < image->childCount(); ++i) {
            if (image->child(i)->childCount() > 0)
                ++matched;
            else
                unmatched = true;
        }
        if (matched < 3) {
            image->imageVerdict = 1;
            markUpwards(image, &ReportItem::beyondTolerance);
        } else if (unmatched) {
            image->imageVerdict = 2;
            markUpwards(image, &ReportItem::partlyMatched);
        }
    }

    void characters(const QString& text)
    {
        if (text.startsWith(QLatin1Char('\n')) || text.startsWith(QLatin1Char('\r')))
            return;
        ReportItem* item = top();
        const QString& e = elementName;
        const bool plainValue = (state == 1 && e == QLatin1String(ovr::ModelFilename))
            || (state == 3 && e == QLatin1String(ovr::ViewpointName))
            || (state == 4 && e == QLatin1String(ovr::SurveyPointName))
            || (state == 5 && e == QLatin1String(ovr::ImageFilename))
            || (state == 6 && e == QLatin1String(ovr::TargetName))
            || (state == 10 && e.startsWith(QLatin1String("SurveyPoint:")));
        if (plainValue) {
            if (item)
                item->setText(1, text);
            return;
        }
        if (state == 2 && e == QLatin1String(ovr::Tolerance)) {
            if (item)
                item->setText(1, text);
            const QStringList parts = text.split(QLatin1Char('_'));
            display.tolerance = leadingNumber(parts.value(0).trimmed());
            bool whole = false;
            const int second = parts.size() > 1 ? parts[1].trimmed().toInt(&whole) : 0;
            display.scaleWithRange = parts.size() > 1 && whole && second > 0;
            return;
        }
        const bool displacement = (state == 7 && e == QLatin1String(ovr::ResultantDistance))
            || (state == 10 && e.startsWith(QLatin1String("Target:")));
        if (!displacement || !item)
            return;
        item->displacement = text.trimmed().toDouble();
        double range = defaultTargetRange;
        if (targetAttributes.hasAttribute(QLatin1String(ovr::TargetPositionLocal))) {
            double r = 0.0;
            if (rangeOf(targetAttributes.value(QLatin1String(ovr::TargetPositionLocal)).toString(), r))
                range = r;
        }
        item->range = range;
        const int verdict
            = ReportDisplay::judge(item->displacement, item->range, display.tolerance, display.scaleWithRange);
        markUpwards(item,
            verdict == 0 ? &ReportItem::withinTolerance
                         : (verdict == 1 ? &ReportItem::nearTolerance : &ReportItem::beyondTolerance));
        item->setText(1, text);
    }

public:
    std::vector<ReportItem*> toleranceItems;

private:
    ReportDisplay& display;
    ReportView& view;
    std::vector<ReportItem*> stack; // newest last
    QString elementName;
    int state = 0;
    int nextId = 0;
    QXmlStreamAttributes targetAttributes;
};

// ---- ReportView ----

ReportView::ReportView(ReportDisplay* owner, QWidget* parent, const char* name)
    : QTreeWidget(parent)
    , display(owner)
{
    setObjectName(QString::fromLatin1(name));
    setColumnCount(2);
    setHeaderLabels({ QStringLiteral("Name"), QStringLiteral("Value") });
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setSortingEnabled(false);
    // Targets sit five levels down: a narrow indentation keeps their values
    // in sight.
    setIndentation(12);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
}

void ReportView::openHere(int)
{
    if (QTreeWidgetItem* item = currentItem())
        item->setExpanded(true);
}

void ReportView::openThere(int)
{
    auto* item = dynamic_cast<ReportItem*>(currentItem());
    if (!item || !otherView)
        return;
    for (QTreeWidgetItem* there = findById(otherView, item->itemId); there; there = there->parent())
        there->setExpanded(true);
}

void ReportView::showDetails(int)
{
    auto* item = dynamic_cast<ReportItem*>(currentItem());
    if (!item || !display || !display->detailsPane)
        return;
    display->detailsPane->moveCursor(QTextCursor::End);
    display->detailsPane->insertPlainText(item->details + QLatin1Char('\n'));
}

// ---- ReportDisplay ----

int ReportDisplay::judge(double d, double range, double t, bool scale)
{
    if (scale && range > defaultTargetRange) {
        d = std::atan(d / range);
        t = std::fabs(std::atan(0.1 * t));
    }
    if (std::fabs(d) < t)
        return 0;
    if (std::fabs(d) < 2 * t)
        return 1;
    return 2;
}

ReportDisplay::ReportDisplay(Qt::Orientation orientation, QWidget* parent, const char* name,
    const std::string& fileName, double defaultTolerance, bool defaultScaleWithRange)
    : QSplitter(orientation, parent)
    , tolerance(defaultTolerance)
    , scaleWithRange(defaultScaleWithRange)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    std::string path = fileName;
    if (path.empty())
        chooseFile(this, true, path, "*.ovr", "Choose a report file", std::string());

    leftView = new ReportView(this, this, "Initial Report View");
    rightView = new ReportView(this, this, "Slave Report View");
    QFile file(QString::fromStdString(path));
    if (path.empty()) {
        problem = QStringLiteral("no report file was chosen");
    } else if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("the file cannot be opened: %1").arg(file.errorString());
    } else {
        readInto(leftView, file);
        if (problem.isEmpty()) {
            file.seek(0);
            readInto(rightView, file);
        }
    }

    detailsPane = new QTextEdit(this);
    detailsPane->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    detailsPane->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    detailsPane->setReadOnly(true);
    addWidget(leftView);
    addWidget(rightView);
    addWidget(detailsPane);

    leftMenu = new QMenu(this);
    leftMenu->addAction(QStringLiteral("Open in this view"), leftView, [this] { leftView->openHere(); });
    leftMenu->addAction(QStringLiteral("Open in the other view"), leftView, [this] { leftView->openThere(); });
    leftMenu->addAction(QStringLiteral("Show details"), leftView, [this] { leftView->showDetails(); });
    leftView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(leftView, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QTreeWidgetItem* item = leftView->itemAt(p);
        slotRMB(item, leftView->viewport()->mapToGlobal(p), leftView->columnAt(p.x()));
    });
    for (ReportView* view : { leftView, rightView })
        connect(view, &QTreeWidget::itemChanged, this, &ReportDisplay::itemChanged);
    leftView->otherView = rightView;
    rightView->otherView = leftView;
    resize(800, 600);
    // The trees take most of the width, so that their values show.
    setSizes({ 360, 360, 80 });
    setWindowTitle(QStringLiteral("Orv Reporter %1").arg(QString::fromStdString(versionText)));

    if (!problem.isEmpty()) {
        const std::string text = "The registration report " + path + " could not be read:\n" + problem.toStdString();
        logStream() << "ReportDisplay::ReportDisplay ==> " << text << std::endl;
        showMessage(text, 0);
    }
}

ReportDisplay::~ReportDisplay() = default;

void ReportDisplay::readInto(ReportView* view, QIODevice& input)
{
    reading = true;
    ReportXmlHandler handler(*this, *view);
    QString why;
    if (!handler.read(input, why) && problem.isEmpty())
        problem = why;
    reading = false;
}

void ReportDisplay::slotRMB(QTreeWidgetItem* item, const QPoint& point, int)
{
    if (item && leftMenu)
        leftMenu->popup(point);
}

void ReportDisplay::itemChanged(QTreeWidgetItem* item, int column)
{
    // Only the user's edit of a tolerance value counts; the reader and the
    // colours change nothing the views report.
    if (reading || column != 1 || !item || !(item->flags() & Qt::ItemIsEditable))
        return;
    slotToleranceChanged(item, column, item->text(1));
}

void ReportDisplay::slotToleranceChanged(QTreeWidgetItem*, int, const QString& text)
{
    for (QChar c : text) {
        if (!c.isDigit() && c != QLatin1Char('.')) {
            QMessageBox::warning(this, QStringLiteral("Tolerance change"), QStringLiteral("Invalid tolerance value"));
            return;
        }
    }
    recolour(leadingNumber(text));
    for (ReportView* view : { leftView, rightView }) {
        view->hide();
        view->show();
    }
}

void ReportDisplay::recolour(double t)
{
    for (ReportView* view : { leftView, rightView }) {
        forEachItem(view, [](ReportItem* r) {
            r->beyondTolerance = r->nearTolerance = r->withinTolerance = r->partlyMatched = false;
        });
        forEachItem(view, [&](ReportItem* r) {
            if (r->isValue) {
                const int verdict = judge(r->displacement, r->range, t, scaleWithRange);
                markUpwards(r,
                    verdict == 0 ? &ReportItem::withinTolerance
                                 : (verdict == 1 ? &ReportItem::nearTolerance : &ReportItem::beyondTolerance));
            }
            if (r->imageVerdict == 1)
                markUpwards(r, &ReportItem::beyondTolerance);
            else if (r->imageVerdict == 2)
                markUpwards(r, &ReportItem::partlyMatched);
        });
        view->viewport()->update();
    }
}

// ---- ReportWindow ----

ReportWindow::ReportWindow(QWidget* parent)
    : QDialog(parent)
{
}

void ReportWindow::setContent(QWidget* widget)
{
    content = widget;
    if (content) {
        content->setParent(this);
        content->resize(size());
        setWindowTitle(content->windowTitle());
        content->show();
    }
}

void ReportWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (content)
        content->resize(event->size());
}

// ---- the program's viewer ----

void showRegistrationReport(const std::string& path)
{
    double threshold = 0.003;
    bool angular = false;
    if (SceneViewHooks* hooks = sceneViewHooks(); hooks && currentThreeDraw)
        threshold = hooks->getRegistrationThreshold(currentThreeDraw, angular);
    QPointer<ReportWindow>& window = viewerWindow();
    delete window.data();
    window = new ReportWindow(getMainWindow());
    auto* display = new ReportDisplay(Qt::Horizontal, window.data(), "", path, threshold, angular);
    window->resize(display->size());
    window->setContent(display);
    window->show();
}

ReportWindow* registrationReportWindow() { return viewerWindow().data(); }

void closeRegistrationReport()
{
    delete viewerWindow().data();
    viewerWindow() = nullptr;
}
