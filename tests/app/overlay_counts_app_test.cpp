// The overlay's data text on the real window follows the network: a street connected with two clicks
// counts in "N edge(s)" and in the average edge length at the next frames; the name of a saved network
// file is shown while the network is as saved, gone after an edit, back when the edit is undone.
// Needs an X display with OpenGL (xvfb-run); skipped without one.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "app/app_test_util.h"
#include "app/gl_window_util.h"
#include "city.h"
#include "edge.h"
#include "graphics_view.h"
#include "node.h"
#include "overlay_text.h"
#include "scene.h"
#include "selection_mode.h"

namespace {

// The data text the overlay draws now.
QString shownDataText(Scene* scene) {
    City* city = app()._city;
    QMutexLocker lock(&city->_mutex);
    return dataText(scene->dataTextInput());
}

double averageEdgeLength(const City& city) {
    double total = 0.0;
    for (const auto& entry : city._cnetwork._edges) total += entry.second->_length;
    return city._cnetwork._edges.empty() ? 0.0 : total / double(city._cnetwork._edges.size());
}

void clickAt(GraphicsView* view, const Node* n) {
    const QPointF p(n->_screen_pos[0], n->_screen_pos[1]);
    QWidget* vp = view->viewport();
    QMouseEvent move(QEvent::MouseMove, p, vp->mapToGlobal(p.toPoint()), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    mouse(view, QEvent::MouseButtonPress, p, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, p, Qt::LeftButton);
}

TEST(OverlayCountsGlTest, TheEdgeCountAndTheSavedFilesNameFollowTheNetwork) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    if (!app()._city) app().createCity();
    City* city = app()._city;
    Scene scene(app());
    GraphicsView view(&scene, QStringLiteral("Orlaquin"));
    struct StopFirst {
        ~StopFirst() { app()._city->stopJob(); }  // before the view and the scene go
    } stopFirst;
    view.move(700, 0);
    view.resize(880, 660);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    city->stopJob();
    ASSERT_TRUE(scene.dropUrls({QUrl::fromLocalFile(sampleModel())}));
    ASSERT_TRUE(waitForJob(&scene, sampleModel(), 120000));
    ASSERT_TRUE(stillFrame(&scene));
    scene._show_data_text = true;

    const int edges = int(city->_cnetwork._edges.size());
    ASSERT_GT(edges, 0);
    EXPECT_TRUE(shownDataText(&scene).contains(QString("\n%1 edge(s) \n").arg(edges)))
        << shownDataText(&scene).toStdString();

    // Two nodes without a street between them, connected with the connect mode's two clicks.
    std::vector<Node*> nodes = spreadNodes(&scene, 12, 80);
    Node *a = nullptr, *b = nullptr;
    for (std::size_t i = 0; i < nodes.size() && !a; ++i)
        for (std::size_t j = i + 1; j < nodes.size() && !a; ++j)
            if (!city->_cnetwork.findEdge(nodes[i], nodes[j])) a = nodes[i], b = nodes[j];
    ASSERT_TRUE(a && b) << "no two unconnected nodes in sight";
    scene._sel_mode = sel_mode_connect;
    clickAt(&view, a);
    ASSERT_EQ(scene._connect_from, a);
    clickAt(&view, b);
    scene._sel_mode = sel_mode_none;
    Edge* added = city->_cnetwork.findEdge(a, b);
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(int(city->_cnetwork._edges.size()), edges + 1);

    // The frames that follow show the new count and average, with no load or job in between.
    const QString counted = QString("\n%1 edge(s) \n").arg(edges + 1);
    EXPECT_TRUE(waitFor([&] { return shownDataText(&scene).contains(counted); }, 20000))
        << shownDataText(&scene).toStdString();
    const QString average = QString("edge length average = %1\n").arg(averageEdgeLength(*city));
    EXPECT_TRUE(shownDataText(&scene).contains(average)) << shownDataText(&scene).toStdString();

    // Saved: the name is shown. Edited: gone. The edit undone: back.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    city->saveNetwork(dir.filePath("saved1.ntwk2"));
    const QString savedLine("\nsaved saved1.ntwk2\n");
    EXPECT_TRUE(shownDataText(&scene).contains(savedLine)) << shownDataText(&scene).toStdString();
    added->_active = false;
    city->resetEvaluationFlags();
    EXPECT_FALSE(shownDataText(&scene).contains("saved1.ntwk2")) << shownDataText(&scene).toStdString();
    added->_active = true;
    city->resetEvaluationFlags();
    EXPECT_TRUE(shownDataText(&scene).contains(savedLine)) << shownDataText(&scene).toStdString();
    const QImage frame = grab(&scene, &view);
    frame.save(QStringLiteral(ORLAQUIN_BINARY_DIR "/overlay_counts_saved.png"));

    // The next tests find the sample model as it was loaded.
    ASSERT_TRUE(scene.dropUrls({QUrl::fromLocalFile(sampleModel())}));
    ASSERT_TRUE(waitForJob(&scene, sampleModel(), 120000));
    EXPECT_TRUE(waitFor([&] { return shownDataText(&scene).contains(QString("\n%1 edge(s) \n").arg(edges)); },
                        20000));
}

}  // namespace
