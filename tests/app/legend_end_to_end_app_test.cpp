// End to end on the real window: the colour legend over the San Francisco model after mini-sum
// closeness from the "evaluation(total)" tab: where the picture shows it, that the screen shot key
// and the frame recorder save it, that it hides with the data text (T), goes when the values are
// reset and marks a held range; and on the sample town, that it comes back with the colours when a
// job that had changed them is stopped. Needs an X display with OpenGL (xvfb-run) and, for the San
// Francisco model, ../shared/data; skipped without them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/app_test_util.h"
#include "app/gl_window_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "city.h"
#include "color_legend.h"
#include "control_panel.h"
#include "eval_mode.h"
#include "evaluation_panel.h"
#include "evaluation_panel2.h"
#include "graphics_view.h"
#include "node.h"
#include "opengl_draw.h"
#include "panel_layout.h"
#include "scene.h"
#include "visual_panel.h"

namespace {

// The legend the overlay shows now (read without changing what it keeps).
std::optional<ColorLegend> shownNodeLegend(Scene* scene) {
    City* city = app()._city;
    QMutexLocker lock(&city->_mutex);
    return scene->_node_legend.update(city->isRunning(), city->jobGeneration(), NodeLegendInput(),
                                      displayValuesFingerprint(city->_cnetwork._nodes));
}

// The ramp of the first legend in the picture: blue at its left end, red at its right end.
bool showsRamp(const QImage& image, const ColorLegend& legend, const QFont& font) {
    const LegendPlace p = legendPlaces({legend}, image.width(), font)[0];
    const int y = p.bar.center().y();
    const QColor low = image.pixelColor(p.bar.left() + 1, y);
    const QColor mid = image.pixelColor(p.bar.center().x(), y);
    const QColor high = image.pixelColor(p.bar.right() - 1, y);
    return low.blue() > 220 && low.red() < 40 && low.green() < 60 && mid.green() > 200 && mid.red() < 80 &&
           mid.blue() < 80 && high.red() > 220 && high.green() < 60 && high.blue() < 40;
}

void press(QPushButton* button) {
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
}

void key(Scene* scene, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, k, modifiers);
    QCoreApplication::sendEvent(scene, &event);
}

// Ctrl+S with the save dialog answered: the picture it writes.
QImage screenShotByKey(Scene* scene, const QString& name) {
    bool answered = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible() || answered) continue;
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
            if (!edit || !box || !box->button(QDialogButtonBox::Save)) continue;
            edit->setText(name);
            box->button(QDialogButtonBox::Save)->click();
            answered = true;
        }
    });
    poll.start();
    QTimer::singleShot(10000, [] {  // never leave a dialog open
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w)) dialog->reject();
    });
    key(scene, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(answered);
    return QImage(name);
}

using LegendEndToEndGlTest = AppWindowTest;

TEST_F(LegendEndToEndGlTest, MiniSumClosenessOfTheSanFranciscoModelGetsItsColourBar) {
    const QString model = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");
    if (!QFileInfo::exists(model)) GTEST_SKIP() << "no ../shared/data";

    onClose([] { app()._city->_hold_peak_bottom = false; });
    ASSERT_TRUE(open(model));
    ControlPanel* panels = windows->_controlpanel;
    panels->_visualpanel->_check_17->setChecked(false);  // the red labels of the fragmented model

    // The load's degree has its legend.
    grab(scene, view);
    std::optional<ColorLegend> legend = shownNodeLegend(scene);
    ASSERT_TRUE(legend.has_value());
    EXPECT_EQ(legend->title, QStringLiteral("Degree Centrality"));

    // "mini-sum to come" from the "evaluation(total)" tab.
    panels->showPanel(panels->_evaluationpanel);
    QPushButton* minisum = panels->_evaluationpanel->_eval_buttons[1];
    ASSERT_EQ(minisum->text(), QStringLiteral("mini-sum to come"));
    press(minisum);
    ASSERT_TRUE(waitForIdle(scene, 600000));
    ASSERT_EQ(city->_eval_mode, mode_minisum_to_come);
    const QImage picture = grab(scene, view);
    EXPECT_TRUE(picture.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/legend_minisum_sf.png")));
    legend = shownNodeLegend(scene);
    ASSERT_TRUE(legend.has_value());
    EXPECT_EQ(legend->title, QStringLiteral("Closeness Centrality(to come)"));
    EXPECT_EQ(legend->low, QString::number(city->_bottom, 'g', 6));
    EXPECT_EQ(legend->high, QString::number(city->_peak, 'g', 6));
    EXPECT_FALSE(legend->held);
    EXPECT_TRUE(showsRamp(picture, *legend, scene->_data_font));

    // The screen shot key saves it.
    QTemporaryDir dir;
    const QImage shot = screenShotByKey(scene, dir.filePath("shot.png"));
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(showsRamp(shot, *legend, scene->_data_font));

    // So does the frame recorder, in every frame.
    scene->_frame_recorder.folder = dir.filePath("frames");
    scene->_frame_recorder.counter = 0;
    scene->_record_frames = true;
    QTest::qWait(200);
    view->viewport()->repaint();
    scene->_record_frames = false;
    const QImage frame(QDir(scene->_frame_recorder.folder).filePath(FrameRecorder::frameName(0)));
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(showsRamp(frame, *legend, scene->_data_font));

    // T hides the overlay's data text, and the legend with it; T again shows both.
    key(scene, Qt::Key_T);
    EXPECT_FALSE(scene->_show_data_text);
    EXPECT_FALSE(showsRamp(grab(scene, view), *legend, scene->_data_font));
    key(scene, Qt::Key_T);
    EXPECT_TRUE(showsRamp(grab(scene, view), *legend, scene->_data_font));

    // "set nodes(Closeness)" resets the values: no measure is shown, no legend.
    panels->showPanel(panels->_evaluationpanel2);
    press(panelWidget<QPushButton>(panels->_evaluationpanel2, "_button_7"));
    const QImage reset = grab(scene, view);
    EXPECT_FALSE(shownNodeLegend(scene).has_value());
    EXPECT_FALSE(showsRamp(reset, *legend, scene->_data_font));

    // The same measure with its range held: the held ends, marked.
    city->_hold_peak_bottom = true;
    const double bottom = city->_bottom, peak = city->_peak;
    press(minisum);
    ASSERT_TRUE(waitForIdle(scene, 600000));
    const QImage held = grab(scene, view);
    EXPECT_TRUE(held.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/legend_minisum_held_sf.png")));
    legend = shownNodeLegend(scene);
    ASSERT_TRUE(legend.has_value());
    EXPECT_TRUE(legend->held);
    EXPECT_EQ(legendTitle(*legend), QStringLiteral("Closeness Centrality(to come) (peak hold)"));
    EXPECT_EQ(legend->low, QString::number(bottom, 'g', 6));
    EXPECT_EQ(legend->high, QString::number(peak, 'g', 6));
    EXPECT_TRUE(showsRamp(held, *legend, scene->_data_font));
    city->_hold_peak_bottom = false;
    panels->_visualpanel->_check_17->setChecked(true);
}

// A job zeroes the node values as it starts (PageRank here, with more steps than it could take before
// the stop): the picture shows no measure and no legend. Stopped, the job puts the values back: the nodes
// show the degree colours again, and the legend with them.
TEST_F(LegendEndToEndGlTest, AStoppedJobLeavesTheLegendOfTheColoursItPutBack) {
    ASSERT_TRUE(open(sampleModel()));

    const QImage loaded = grab(scene, view);
    const std::optional<ColorLegend> degree = shownNodeLegend(scene);
    ASSERT_TRUE(degree.has_value());
    EXPECT_EQ(degree->title, QStringLiteral("Degree Centrality"));
    EXPECT_TRUE(showsRamp(loaded, *degree, scene->_data_font));
    std::uint64_t degreeValues;
    {
        QMutexLocker lock(&city->_mutex);
        degreeValues = displayValuesFingerprint(city->_cnetwork._nodes);
    }

    onClose([steps = city->_max_pagerank_steps] { app()._city->_max_pagerank_steps = steps; });
    city->_max_pagerank_steps = 2000000000;
    city->requestJob(mode_pagerank);
    // The run has zeroed the values: a frame painted now shows no legend.
    ASSERT_TRUE(waitFor([&] {
        QMutexLocker lock(&city->_mutex);
        return displayValuesFingerprint(city->_cnetwork._nodes) != degreeValues;
    }));
    ASSERT_TRUE(city->isRunning()) << "the run ended before the stop";
    view->viewport()->repaint();
    EXPECT_FALSE(shownNodeLegend(scene).has_value());

    city->stopJob();
    ASSERT_TRUE(waitForIdle(scene, 60000));
    EXPECT_TRUE(city->_status_text.get().startsWith(QStringLiteral("stopped: ")))
        << qPrintable(city->_status_text.get());
    {
        QMutexLocker lock(&city->_mutex);
        ASSERT_EQ(displayValuesFingerprint(city->_cnetwork._nodes), degreeValues) << "the values are back";
    }
    const QImage stopped = grab(scene, view);
    EXPECT_TRUE(stopped.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/legend_after_stopped_job.png")));
    const std::optional<ColorLegend> back = shownNodeLegend(scene);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, *degree);
    EXPECT_TRUE(showsRamp(stopped, *back, scene->_data_font));
}

}  // namespace
