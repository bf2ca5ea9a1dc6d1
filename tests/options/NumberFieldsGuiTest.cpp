// Every window of this folder that takes numbers puts each of its number
// fields under the guard, as real keys show: a decimal comma typed over a
// field is its decimal point, never dropped.
#include "options/GenericDblePopUp.h"
#include "options/GenericStringPopUp.h"
#include "options/Options2DPopUp.h"
#include "options/Options3DPopUp.h"
#include "options/OptionsFixture.h"
#include "services/BackingFrame.h"
#include "support/NumberFields.h"

#include <QPointer>

#include <functional>

namespace numberfieldsguitest {

TEST(NumberFields, EveryNumberFieldOfTheOptionWindowsAndPromptsIsGuarded)
{
    OptionsFixture options;
    LogCapture log;
    const auto check = [](QWidget* window) {
        EXPECT_EQ(orvtest::unguardedNumberEntries(window), std::set<std::string>());
        EXPECT_EQ(orvtest::fieldsNotTakingADecimalComma(window), std::set<std::string>());
    };
    {
        SCOPED_TRACE("3D options");
        QPointer<Options3DPopUp> window = new Options3DPopUp(nullptr);
        QPointer<BackingFrame> frame = window->getFrame();
        check(window);
        delete window.data();
        delete frame.data();
    }
    {
        SCOPED_TRACE("2D options");
        QPointer<Options2DPopUp> window = new Options2DPopUp(nullptr);
        QPointer<BackingFrame> frame = window->frame;
        check(window);
        delete window.data();
        delete frame.data();
    }
    const GenericPromptSetup setup{ nullptr, "caption", "title", "m", 0, 10, "tip", "prompt", 200, 100 };
    {
        SCOPED_TRACE("number prompt");
        GenericDblePopUp window(setup);
        check(&window);
    }
    {
        SCOPED_TRACE("length prompt");
        GenericStringPopUp window(setup);
        check(&window);
    }
}

} // namespace numberfieldsguitest
