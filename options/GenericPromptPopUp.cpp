/*
 * Builds and runs the small modal dialog that asks for one value, leaving the check of that value
 * to the derived class. The constructor lays out the widgets and sends OK and Return to the
 * virtual accept(); a derived class states its range through showLimits(). run() comes last, since
 * it sizes the dialog to the texts set by then and answers how it was closed.
 */
#include "options/GenericPromptPopUp.h"

#include "math/Strings.h"
#include "services/Messages.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString fromText(const char* text)
{
    // A null text, which the setup allows, becomes an empty string.
    return text ? QString::fromLocal8Bit(text) : QString();
}

constexpr double widestBound = 10000000.0;

} // namespace

GenericPromptPopUp::GenericPromptPopUp(const GenericPromptSetup& setup, const char* className)
    : QDialog(setup.parent)
{
    setObjectName(QString::fromLatin1(className));
    setModal(true);
    setWindowTitle(fromText(setup.caption));
    // Kept because run() needs the size asked for again once the texts are final.
    askedSize = QSize(setup.width, setup.height);
    resize(askedSize);
    setMinimumSize(askedSize);
    setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);

    mainFrame = new QGroupBox(fromText(setup.title), this);
    mainFrame->setObjectName(QStringLiteral("mainFrame"));
    inputRow = new QHBoxLayout(mainFrame);
    inputRow->setContentsMargins(11, 11, 11, 11);
    inputRow->setSpacing(6);
    // Without a prompt inputPrompt stays null, which fieldName() has to test for.
    if (setup.prompt) {
        inputPrompt = new QLabel(fromText(setup.prompt), mainFrame);
        inputPrompt->setObjectName(QStringLiteral("inputPrompt"));
        inputRow->addWidget(inputPrompt);
    }
    inputTextField = new QLineEdit(mainFrame);
    inputTextField->setObjectName(QStringLiteral("inputTextField"));
    inputTextField->setToolTip(fromText(setup.toolTip));
    inputRow->addWidget(inputTextField);
    layout->addWidget(mainFrame);
    inputLimits = new QLabel(this);
    inputLimits->setObjectName(QStringLiteral("inputLimits"));
    inputLimits->hide();
    layout->addWidget(inputLimits);

    auto* buttons = new QHBoxLayout;
    buttonOK = new QPushButton(QCoreApplication::translate(className, "OK"), this);
    buttonOK->setObjectName(QStringLiteral("buttonOK"));
    buttonOK->setDefault(true);
    buttonOK->setAutoDefault(true);
    buttonCancel = new QPushButton(QCoreApplication::translate(className, "Cancel"), this);
    buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    buttonCancel->setAutoDefault(true);
    buttons->addWidget(buttonOK);
    buttons->addStretch();
    buttons->addWidget(buttonCancel);
    layout->addLayout(buttons);

    // Through the virtual table, so that each kind's own accept() runs.
    connect(buttonOK, &QPushButton::clicked, this, &QDialog::accept);
    inputTextField->installEventFilter(this);
    connect(buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

GenericPromptPopUp::~GenericPromptPopUp() = default;

void GenericPromptPopUp::checkBounds(double& min, double& max)
{
    // Equal limits pass, since they still hold one value: 5 and 5 stay, while 10 and 2 become
    // -10000000 and 10000000.
    if (min <= max)
        return;
    // Reported before the limits are overwritten, so the message shows the pair as it came in.
    showStatusMessage(formatMessage("INVALID lowerBound, upperBound = %f %f (resetting to -10000000.0 10000000.0)",
                                    min, max));
    min = -widestBound;
    max = widestBound;
}

void GenericPromptPopUp::showLimits(const std::string& range)
{
    inputLimits->setText(QStringLiteral("Allowed: ") + QString::fromStdString(range));
    inputLimits->show();
}

std::string GenericPromptPopUp::fieldName() const
{
    const QString name = inputPrompt && !inputPrompt->text().isEmpty() ? inputPrompt->text() : mainFrame->title();
    return name.toStdString();
}

promptBoxResult GenericPromptPopUp::run()
{
    // The size the caller asked for, widened to what the title, the prompt
    // and the limits need: a caption is never cut.
    if (QLayout* content = layout()) {
        // Makes the layout take in the texts now; its minimum size is read on the next line.
        content->activate();
        // The larger of each dimension wins: 300 by 120 asked and 340 by 100 needed give 340 by
        // 120.
        setMinimumSize(askedSize.expandedTo(content->minimumSize()));
        resize(size().expandedTo(minimumSize()));
    }
    // Lives until run() returns, so it covers the whole of exec().
    OperationFilterSuspension inputForTheDialog;
    return exec() == QDialog::Accepted ? promptAccepted : promptCancelled;
}

bool GenericPromptPopUp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == inputTextField && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Qt tells the main Return key from the keypad's Enter; both count.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
