/*
 * Builds the agents panel from a widget table and writes its count field and interval slider
 * straight into the City; its button requests the agents job. The initial values come from the
 * City when there is one, and otherwise are 10 agents and 100 ms. The slider's label is taken back
 * after building so that its slot can rewrite the text.
 */
#include "mas_tool_panel.h"

#include <QGridLayout>
#include <QLabel>
#include <algorithm>

#include "app.h"
#include "city.h"
#include "eval_mode.h"
#include "panel_layout.h"
#include "scene.h"

namespace {

QString intervalText(int ms) {
    return QStringLiteral("step interval %1 ms").arg(ms);
}

}  // namespace

MASToolPanel::MASToolPanel(Scene* root, ControlPanel* owner) : ScenePanel(root, owner) {
    QGridLayout* layout = setupPanel(this, QStringLiteral("agents"));
    const City* c = city();
    const int count = c ? c->_agent_count : 10;
    const int interval = c ? c->_agent_interval_ms : 100;
    // These QByteArrays keep the UTF-8 texts alive while buildPanel reads their constData
    // pointers.
    const QByteArray countText = QByteArray::number(count);
    const QByteArray label = intervalText(interval).toUtf8();
    using K = PanelWidgetKind;
    // clang-format off
    buildPanel(this, layout, {
        {K::Label,    "_label_lineedit_0", "number of agents", 0, 0, 0, 0, 1, 2},
        {K::LineEdit, "_lineedit_0", countText.constData(), 0, 0, 0, 1, 1, 2, "slot_lineedit_0(QString)"},
        {K::Label,    "_label_slider_0", label.constData(), 0, 0, 0, 2, 1, 2},
        {K::Slider,   "_slider_0", "", 0, 1000, interval, 3, 1, 2, "slot_slider_0(int)"},
        {K::Button,   "_button_0", "agents", 0, 0, 0, 4, 1, 2, "slot_button_0()"},
    },
    [this] { _label_slider_0 = panelWidget<QLabel>(this, "_label_slider_0"); });
    // clang-format on
}

void MASToolPanel::slot_slider_0(int val) {
    // Without a City the label still follows the slider, but no value is stored.
    if (City* c = city()) c->_agent_interval_ms = val;
    _label_slider_0->setText(intervalText(val));
}

void MASToolPanel::slot_lineedit_0(QString str) {
    bool ok = false;
    // A long run of digits does not read as an int: it is as many agents as are accepted.
    const qlonglong n = str.toLongLong(&ok, 10);
    if (!ok) return;
    // Counts out of range are clamped, so 0 becomes 1 and 50000 becomes 10000. Text that does not
    // parse leaves the count unchanged.
    if (City* c = city()) c->_agent_count = int(std::clamp<qlonglong>(n, kMinAgents, kMaxAgents));
}

void MASToolPanel::slot_button_0() {
    // A running job is stopped first.
    if (City* c = city()) c->requestJob(mode_agents);
}
