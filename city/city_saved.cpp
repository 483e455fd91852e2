// Whether the user's edits of the network have been saved: a digest of what the user can change
// (what a network file keeps of the streets, and the delivery orders), taken when the network was
// loaded or saved and compared with the digest now. The status note naming a saved or loaded file
// holds for the digest it was written with.
#include <QMutexLocker>
#include <cstring>

#include "city.h"
#include "edge.h"
#include "mission.h"
#include "node.h"

namespace {

class Digest {
public:
    void add(std::uint64_t v) {
        _h ^= v;
        _h *= 1099511628211ull;
    }
    void add(double d) {
        std::uint64_t v;
        std::memcpy(&v, &d, sizeof v);
        add(v);
    }
    void add(int v) { add(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))); }
    void add(bool v) { add(static_cast<std::uint64_t>(v ? 0x9e37u : 0x51u)); }
    void add(const QString& s) {
        add(static_cast<std::uint64_t>(s.size()));
        for (const QChar c : s) add(static_cast<std::uint64_t>(c.unicode()));
    }
    void add(const QDateTime& t) {
        add(static_cast<std::uint64_t>(t.isValid() ? t.toMSecsSinceEpoch() : -1));
    }
    std::uint64_t value() const { return _h; }

private:
    std::uint64_t _h = 1469598103934665603ull;
};

// What the user edits: the on/off state of nodes; every street's ends, type, on/off and manual flags
// and its costs (edge weights and load factors change them); the edge-type weights and load factors;
// and the delivery orders with what they ask for (not what a routing writes into them).
std::uint64_t editableContentDigest(const cNetwork& network, const std::vector<Mission*>& missions) {
    Digest d;
    d.add(static_cast<std::uint64_t>(network._nodes.size()));
    for (const Node* n : network._nodes) d.add(n->_active);
    d.add(static_cast<std::uint64_t>(network._edges.size()));
    for (const auto& entry : network._edges) {
        const Edge* e = entry.second;
        d.add(e->_node_a ? e->_node_a->_id : -1);
        d.add(e->_node_b ? e->_node_b->_id : -1);
        d.add(e->_type);
        d.add(e->_active);
        d.add(e->_manual);
        d.add(e->_cost_ab);
        d.add(e->_cost_ba);
    }
    d.add(static_cast<std::uint64_t>(network._edge_types.size()));
    for (const auto& type : network._edge_types) {
        d.add(type.first);
        d.add(type.second);
    }
    d.add(network._up_load);
    d.add(network._down_load);
    d.add(static_cast<std::uint64_t>(missions.size()));
    for (const Mission* m : missions) {
        d.add(m->_node ? m->_node->_id : -1);
        d.add(m->_kind);
        d.add(m->_start_time);
        d.add(m->_end_time);
        d.add(m->_name);
        d.add(m->_note);
        d.add(m->_fixed);
        d.add(static_cast<std::uint64_t>(m->_items.size()));
        for (const QString& item : m->_items) d.add(item);
        d.add(static_cast<std::uint64_t>(m->_suppliers.size()));
    }
    return d.value();
}

}  // namespace

bool City::hasUnsavedEdits() {
    QMutexLocker lock(&_mutex);
    return editableContentDigest(_cnetwork, _missions) != _saved_content.load();
}

void City::markContentSaved() {
    QMutexLocker lock(&_mutex);
    markContentSavedLocked();
}

void City::markContentSavedLocked() {
    _saved_content = editableContentDigest(_cnetwork, _missions);
}

void City::setFileStatus(const QString& text) {
    QMutexLocker lock(&_mutex);
    _status_text = text;
    _file_status = text;
    _file_status_content = editableContentDigest(_cnetwork, _missions);
}

QString City::shownStatusTextLocked() const {
    const QString text = _status_text.get();
    if (_file_status.isEmpty() || text != _file_status) return text;
    return editableContentDigest(_cnetwork, _missions) == _file_status_content ? text : QString();
}
