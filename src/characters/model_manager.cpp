// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/model_manager.h"

namespace sc {

// Keeps one model per registered name and loads it on first request. m_models has one slot for
// each entry of registeredNames(), and the two are matched by index, so the name list must stay
// fixed while a manager exists. loadAll() fills the slots ahead of time through the same path.
TK3DModelManager::TK3DModelManager(std::filesystem::path charactersFolder)
    : m_folder(std::move(charactersFolder)), m_models(registeredNames().size()) {}

TK3DModelManager::~TK3DModelManager() = default;

const std::vector<std::string>& TK3DModelManager::registeredNames() {
    static const std::vector<std::string> names{"Amy", "Joey"};
    return names;
}

bool TK3DModelManager::isRegistered(const std::string& name) {
    for (const std::string& n : registeredNames())
        if (n == name)
            return true;
    return false;
}

TK3DModel* TK3DModelManager::getCharacterModel(const std::string& name) {
    const auto& names = registeredNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) {
            if (!m_models[i]) {
                m_models[i] = std::make_unique<TK3DModel>();
                // The result is not checked: a model that failed to load stays in its slot and is
                // not tried again, so callers can tell only from loaded().
                m_models[i]->loadModel(m_folder, name);
            }
            return m_models[i].get();
        }
    return nullptr;
}

// Never loads anything; null means an unknown name or a model not requested yet.
TK3DModel* TK3DModelManager::findCharacterModel(const std::string& name) const {
    const auto& names = registeredNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return m_models[i].get();
    return nullptr;
}

void TK3DModelManager::loadAll(const std::function<void(const std::string&)>& status) {
    for (const std::string& name : registeredNames()) {
        if (status)
            status("Loading " + name + "...");
        getCharacterModel(name);
    }
}

} // namespace sc
