// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/character_gl.h"

#include "common/path_resolver.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <cmath>

namespace sc {

namespace {

// Matrices are row-vector ones: uploaded as they are, "m * v" in GLSL
// gives the row vector times the matrix. Depth comes out 0..1 as the
// projection makes it and is mapped to GL's -1..1.
const char* const kVertexShader = R"(
attribute vec3 position;
attribute vec3 normal;
attribute vec2 uv;
uniform mat4 viewProjection;
uniform vec4 diffuse;
uniform vec3 emissive;
uniform vec3 light0;
uniform vec3 light1;
varying vec4 colour;
varying vec2 texCoord;
float lit(vec3 light) {
    vec3 d = light - position;
    float dist = length(d);
    return max(dot(normalize(normal), d / max(dist, 1e-6)), 0.0) / max(dist, 1e-6);
}
void main() {
    vec4 p = viewProjection * vec4(position, 1.0);
    gl_Position = vec4(p.x, p.y, p.z * 2.0 - p.w, p.w);
    vec3 c = emissive + diffuse.rgb * (lit(light0) + lit(light1));
    colour = vec4(clamp(c, 0.0, 1.0), diffuse.a);
    texCoord = uv;
}
)";

// Without a texture the sample is replaced by white, so the lit vertex colour comes through
// unchanged. `textured` is a float used as a flag, hence the test against 0.5.
const char* const kFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D tex;
uniform float textured;
varying vec4 colour;
varying vec2 texCoord;
void main() {
    vec4 t = textured > 0.5 ? texture2D(tex, texCoord) : vec4(1.0);
    gl_FragColor = colour * t;
}
)";

} // namespace

TCharacterGL::TCharacterGL(QOpenGLContext* context) : m_context(context) {}

TCharacterGL::~TCharacterGL() {
    // Models kept for the whole run go at exit, after the application and
    // its contexts: nothing of OpenGL may be touched then.
    if (!QGuiApplication::instance()) {
        (void)m_program.release();
        return;
    }
    // Texture ids mean something only in the context that made them, so they are deleted only
    // while that one is current. An id of 0 marks a picture that did not load.
    if (m_context && QOpenGLContext::currentContext() == m_context) {
        QOpenGLFunctions* gl = m_context->functions();
        for (auto& [name, id] : m_textures)
            if (id)
                gl->glDeleteTextures(1, &id);
    }
}

// Needs m_context to be current. Ids are cached by the resolved path, so two spellings that
// resolve to one file share a texture. The answer is 0 when there is no file or no readable
// picture, and render() then draws the mesh untextured.
unsigned TCharacterGL::texture(const std::filesystem::path& folder, const std::string& name) {
    const auto file = resolveStoredName(folder, name);
    if (!file)
        return 0;
    const std::string key = file->string();
    if (auto it = m_textures.find(key); it != m_textures.end())
        return it->second;
    unsigned id = 0;
    // This format has the byte order that GL_RGBA with GL_UNSIGNED_BYTE reads, and its 4-byte
    // pixels leave no padding between rows.
    const QImage image =
        QImage(QString::fromStdString(key)).convertToFormat(QImage::Format_RGBA8888);
    if (!image.isNull()) {
        QOpenGLFunctions* gl = m_context->functions();
        gl->glGenTextures(1, &id);
        gl->glBindTexture(GL_TEXTURE_2D, id);
        // Row 0 of the picture is v = 0, as the models' coordinates expect.
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width(), image.height(), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, image.constBits());
        // The minifying filter below reads mipmaps; without them the texture would be incomplete
        // and could not be sampled properly.
        gl->glGenerateMipmap(GL_TEXTURE_2D);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    // A failed load is stored as 0 too, so an unreadable picture is not decoded again for each
    // mesh and frame.
    m_textures[key] = id;
    return id;
}

Status TCharacterGL::render(const TK3DModel& model, int w, int h, bool multisampled, QImage& out) {
    auto fail = [](const char* why) { return Status(ErrorKind::Failed, why); };
    // The program and the cached textures belong to m_context and cannot be used from an unrelated
    // one.
    if (QOpenGLContext::currentContext() != m_context)
        return fail("the character's OpenGL context is not current");
    QOpenGLExtraFunctions* gl = m_context->extraFunctions();
    if (!m_program) {
        m_program = std::make_unique<QOpenGLShaderProgram>();
        m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
        m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
        // Locations take effect only when bound before link(). The numbers 0, 1 and 2 are the ones
        // used for the vertex pointers below.
        m_program->bindAttributeLocation("position", 0);
        m_program->bindAttributeLocation("normal", 1);
        m_program->bindAttributeLocation("uv", 2);
        if (!m_program->link()) {
            // Dropped so that the next call builds the program again instead of using one that is
            // not linked.
            m_program.reset();
            return fail("the character's shader does not link");
        }
    }
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::Depth);
    format.setSamples(multisampled ? 4 : 0);
    QOpenGLFramebufferObject fbo(w, h, format);
    if (!fbo.isValid() || !fbo.bind())
        return fail("the character's framebuffer cannot be made");
    gl->glViewport(0, 0, w, h);
    // Clears to zero alpha, so what the model does not cover stays transparent in the picture.
    gl->glClearColor(0, 0, 0, 0);
    gl->glClearDepthf(1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl->glEnable(GL_DEPTH_TEST);
    gl->glDepthFunc(GL_LEQUAL);
    gl->glDisable(GL_CULL_FACE);
    gl->glDisable(GL_BLEND);

    // The camera distance is fixed in pixels, about 1844, and the field of view follows from the
    // box height. A box 1920 high gives 55 degrees; a lower one gets a narrower view, so the model
    // keeps its scale of about 100 pixels to a unit instead of growing or shrinking with the box.
    const float d = 960.0f / std::tan(degToRad(27.5f));
    const float fov = 2.0f * std::atan((float(model.boxHeight()) / 2.0f) / d);
    const TMatrix4 projection = matrixPerspectiveFovLH(
        fov, float(model.boxWidth()) / float(model.boxHeight()), 1.0f, 100.0f);
    const TMatrix4 view = matrixLookAtLH({0.0f, 1.0f, -d / 100.0f}, {0, 0, 0}, {0, 1, 0});
    const TMatrix4 vp = view * projection;
    m_program->bind();
    // QMatrix4x4 takes its values row by row but uploads them by column. The transposition cancels
    // this, so the floats reach the shader in their order in memory, as the row-vector matrices
    // need.
    m_program->setUniformValue("viewProjection", QMatrix4x4(&vp.m[0][0]).transposed());
    m_program->setUniformValue("light0", 0.0f, 3.0f, -38.0f);
    m_program->setUniformValue("light1", 0.0f, -3.0f, -38.0f);
    m_program->setUniformValue("tex", 0);
    for (int a = 0; a < 3; ++a)
        gl->glEnableVertexAttribArray(GLuint(a));
    gl->glActiveTexture(GL_TEXTURE0);
    // Matches the glDisable(GL_BLEND) above. The state is switched only where an item differs from
    // the one drawn before it.
    bool blending = false;
    for (const TK3DModel::DrawItem& item : model.drawList()) {
        const TModelMesh& m = model.meshes()[size_t(item.mesh)];
        // worldPositions must be as long as positions, because the indices count on one entry per
        // vertex; a mesh whose world positions do not match is skipped rather than read past the
        // end.
        if (m.indices.empty() || m.worldPositions.size() != m.positions.size())
            continue;
        if (item.blended != blending) {
            blending = item.blended;
            if (blending) {
                gl->glEnable(GL_BLEND);
                // The colour is scaled by the smaller of the source alpha and 1 minus the alpha
                // already there, while alpha itself is added whole. Over an empty pixel, a source
                // alpha of 0.5 adds half the colour and an alpha of 0.5, which is a premultiplied
                // result.
                gl->glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA);
            } else {
                gl->glDisable(GL_BLEND);
            }
        }
        const auto& mat = m.material;
        m_program->setUniformValue("diffuse", mat.diffuse[0], mat.diffuse[1], mat.diffuse[2],
                                   mat.diffuse[3]);
        m_program->setUniformValue("emissive", mat.emissive[0], mat.emissive[1], mat.emissive[2]);
        const unsigned tex =
            mat.texture.empty() ? 0 : texture(model.definitionFolder(), mat.texture);
        gl->glBindTexture(GL_TEXTURE_2D, tex);
        m_program->setUniformValue("textured", tex ? 1.0f : 0.0f);
        // With a buffer bound, GL would read the pointers below as offsets into it. They point
        // straight into the model's vectors, which must stay unchanged until glDrawElements() has
        // run.
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, m.worldPositions.data());
        gl->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, m.worldNormals.data());
        gl->glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, m.uvs.data());
        gl->glDrawElements(GL_TRIANGLES, GLsizei(m.indices.size()), GL_UNSIGNED_INT,
                           m.indices.data());
    }
    for (int a = 0; a < 3; ++a)
        gl->glDisableVertexAttribArray(GLuint(a));
    // Blending, the texture binding and the attribute arrays are reset so that they do not leak
    // into later drawing in this context.
    gl->glDisable(GL_BLEND);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    m_program->release();
    // The flag flips the picture, since GL keeps the bottom row first and QImage the top one. It
    // has to be read here, because the framebuffer is destroyed on return.
    out = fbo.toImage(true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    fbo.release();
    if (out.isNull())
        return fail("the character's picture cannot be read back");
    return {};
}

} // namespace sc
