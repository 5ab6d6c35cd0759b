// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "characters/model_3d.h"

#include <QImage>
#include <map>
#include <memory>
#include <string>

class QOpenGLContext;
class QOpenGLShaderProgram;

namespace sc {

// The OpenGL side of a model: one program that lights like the fixed
// pipeline the models were made for (two point lights with 1/d fall-off,
// emissive, texture modulate), the textures of the model's folder, and a
// framebuffer per render. Bound to the context it was made in.
class TCharacterGL {
public:
    explicit TCharacterGL(QOpenGLContext* context);
    ~TCharacterGL();
    QOpenGLContext* context() const { return m_context; }
    Status render(const TK3DModel& model, int w, int h, bool multisampled, QImage& out);

private:
    unsigned texture(const std::filesystem::path& folder, const std::string& name);

    QOpenGLContext* m_context;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    std::map<std::string, unsigned> m_textures; // full file name -> texture, 0 when unreadable
};

} // namespace sc
