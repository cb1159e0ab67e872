#pragma once
#include <QHash>
#include <QPointer>

class ModelContext;
class PersistentModel;

// The models of one context that nobody holds and that may be let go (see ModelHold.h): a
// model read for the store's own work, or whose last hold went. At release, each that is still
// unheld, unpinned and the context's, and has no unsaved change, is deleted; the loaded
// relationships of the models that stay are read again on next access, except one that carries
// unsaved changes, which keeps its targets (they are looked at again at a later release).
class UnheldModels {
public:
    explicit UnheldModels(ModelContext &context);

    bool isEmpty() const { return m_unheld.isEmpty(); }
    void note(PersistentModel *model) { m_unheld.insert(model, model); }
    void forget(PersistentModel *model) { m_unheld.remove(model); }
    void release();

private:
    ModelContext &m_context;
    QHash<PersistentModel *, QPointer<PersistentModel>> m_unheld;
};
