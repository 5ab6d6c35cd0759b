// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "characters/model_3d.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sc {

// The built-in models, each made and loaded on its first use and shared by
// every character of that name. Only these names select a model.
class TK3DModelManager {
public:
    explicit TK3DModelManager(std::filesystem::path charactersFolder);
    ~TK3DModelManager();

    static const std::vector<std::string>& registeredNames();
    static bool isRegistered(const std::string& name);

    // The model of exactly that name, loaded on first use; null for a name
    // that is not registered.
    TK3DModel* getCharacterModel(const std::string& name);
    // The model when it was already made.
    TK3DModel* findCharacterModel(const std::string& name) const;
    // Loads every model, telling `status` "Loading <name>..." before each.
    void loadAll(const std::function<void(const std::string&)>& status = {});
    const std::filesystem::path& charactersFolder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    std::vector<std::unique_ptr<TK3DModel>> m_models; // by registeredNames() index
};

} // namespace sc
