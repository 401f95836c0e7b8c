/*
 * Checks the separate pieces of start-up: the version-change notice, the images compiled into the
 * program, the splash screen and the capture of standard error. The StartUp fixture registers the
 * image resources once and empties the Data settings before each of its tests, so that they begin
 * with the settings of a first run. The capture test needs neither and stands outside the fixture.
 */
#include "app/start_up.h"

#include <cstdio>

#include <QImage>
#include <QSplashScreen>

#include "app/stderr_capture.h"
#include "base/sc_preferences.h"
#include "base/settings.h"
#include "base/singleton.h"
#include "base/version.h"
#include "orv_resources.h"
#include "support/scripted_prompt.h"

#include <gtest/gtest.h>

namespace {

class StartUp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { orv::resources::init(); }
    void SetUp() override {
        auto data = orv::settings::open(orv::settings::Store::Data);
        data->clear();
        // Writes the emptied store out, so that settings objects opened later do not see old
        // values.
        data->sync();
    }
};

TEST_F(StartUp, VersionNoticeOncePerVersion) {
    orv::test::ScriptedPrompt prompts;
    prompts.answer(orv::Button::Ok);
    EXPECT_TRUE(orv::app::version_change_notice(nullptr));
    ASSERT_EQ(prompts.calls().size(), 1u);
    const auto& call = prompts.calls()[0];
    EXPECT_EQ(call.title, "Update");
    // The emptied store has no last version, which the notice shows as 0.
    EXPECT_EQ(call.text, QString("Orvalis has been changed\nfrom:\t0 \nto:\t") + orv::sw_version);
    EXPECT_EQ(std::get<orv::MessageRequest>(call.request).icon, orv::MessageIcon::Information);
    // Showing the notice also stores the running version, and this is what silences the next call.
    EXPECT_EQ(orv::settings::lastver(), orv::sw_version);

    // The second start of the same version shows nothing (an unscripted box would fail).
    EXPECT_FALSE(orv::app::version_change_notice(nullptr));
    EXPECT_EQ(prompts.calls().size(), 1u);

    // A different stored version brings the notice back.
    orv::settings::set_lastver("1.0.3");
    prompts.answer(orv::Button::Ok);
    EXPECT_TRUE(orv::app::version_change_notice(nullptr));
    EXPECT_EQ(prompts.calls().back().text,
              QString("Orvalis has been changed\nfrom:\t1.0.3 \nto:\t") + orv::sw_version);
}

TEST_F(StartUp, EveryImageNamedByTheProgramIsCompiledIn) {
    const char* paths[] = {
        ":/icons/ikony/agt_print.png",
        ":/icons/ikony/application-exit.png",
        ":/icons/ikony/applications-utilities.png",
        ":/icons/ikony/archive-remove.png",
        ":/icons/ikony/arrow-right.png",
        ":/icons/ikony/button_ok.png",
        ":/icons/ikony/checkbox.png",
        ":/icons/ikony/chronometer.png",
        ":/icons/ikony/configure.png",
        ":/icons/ikony/dialog-information.png",
        ":/icons/ikony/document-new.png",
        ":/icons/ikony/document-open-folder.png",
        ":/icons/ikony/document-save-as.png",
        ":/icons/ikony/document-save.png",
        ":/icons/ikony/draw-triangle3.png",
        ":/icons/ikony/edit-copy.png",
        ":/icons/ikony/edit-delete.png",
        ":/icons/ikony/edit_add.png",
        ":/icons/ikony/edit_remove.png",
        ":/icons/ikony/fill-color.png",
        ":/icons/ikony/format-list-unordered.png",
        ":/icons/ikony/format-stroke-color.png",
        ":/icons/ikony/help-contents.png",
        ":/icons/ikony/kimproxyoffline.png",
        ":/icons/ikony/mail-attachment.png",
        ":/icons/ikony/package_development_tools.png",
        ":/icons/ikony/qtcreator_logo_24.png",
        ":/icons/ikony/signal.png",
        ":/icons/ikony/task-recurring.png",
        ":/icons/ikony/text-x-python.png",
        ":/icons/ikony/user-invisible.png",
        ":/icons/ikony/view-fullscreen.png",
        ":/icons/ikony/view-restore.png",
        ":/editor/editor/Offset.png",
        ":/editor/editor/const.png",
        ":/editor/editor/multiply.png",
        ":/editor/editor/ramp.png",
        ":/editor/editor/rescale.png",
        ":/logo/logo/logo_big.png",
        ":/logo/logo/logo_big", // the reader completes the suffix
    };
    for (const char* path : paths) {
        // A path that is not in the resources yields a null image. EXPECT keeps the loop going, so
        // one run names all the missing images.
        EXPECT_FALSE(QImage(path).isNull()) << path;
    }
}

TEST_F(StartUp, SplashCarriesTheVersionAtTheBottomLeft) {
    const QImage plain(":/logo/logo/logo_big");
    // A trip through a pixmap can change the pixel format; converting back keeps that from showing
    // up as changed pixels.
    const QImage splash = orv::app::splash_pixmap().toImage().convertToFormat(plain.format());
    ASSERT_EQ(splash.size(), plain.size());
    // The text area starts at row 325; a height of 341 makes sure that rows 325 to 340 exist.
    ASSERT_GE(plain.height(), 341);
    int changed_in_text_area = 0;
    int changed_elsewhere = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (splash.pixel(x, y) != plain.pixel(x, y)) {
                // The area is 110 columns by 19 rows: (10, 325) is inside, (120, 325) is outside.
                const bool in_text = x >= 10 && x < 120 && y >= 325 && y <= 343;
                ++(in_text ? changed_in_text_area : changed_elsewhere);
            }
        }
    }
    // Glyph shapes depend on the font, so a minimum is asked for, not an exact count.
    EXPECT_GT(changed_in_text_area, 20);
    EXPECT_EQ(changed_elsewhere, 0);
}

TEST_F(StartUp, SplashOnlyWhenStartuplogoIsNonZero) {
    auto& preferences = orv::Singleton<orv::ScPreferences>::instance();
    for (const auto& [logo, shown] :
         {std::pair{0, false}, std::pair{1, true}, std::pair{2, true}}) {
        preferences.set_logo(logo);
        const auto splash = orv::app::show_splash_if_wanted();
        EXPECT_EQ(splash != nullptr, shown) << logo;
        if (splash) {
            EXPECT_TRUE(splash->isVisible());
        }
    }
}

TEST(StderrCapture, KeepsStandardErrorUntilDestroyed) {
    {
        // The inner block destroys the first capture before the second is made; the second must
        // start without the earlier lines.
        orv::app::StderrCapture capture;
        ASSERT_TRUE(capture.active());
        std::fprintf(stderr, "first line\nsecond line\n");
        // The newline at the end closes the second line and adds no empty third one.
        EXPECT_EQ(capture.lines(), QStringList({"first line", "second line"}));
    }
    orv::app::StderrCapture again;
    EXPECT_TRUE(again.lines().isEmpty());
}

} // namespace
