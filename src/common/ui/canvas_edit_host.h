// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the canvas: the canvas as the host of a layer drag.
#pragma once

#include "common/ui/scene_canvas.h"

namespace sc {

// Lets a layer drag work on a T3DScene through the TLayerEditHost interface: settings, the layer
// list and the track transformation are read straight from the scene, and the drag's mouse and
// change events go out as the scene's own signals.
class T3DScene::EditHost : public TLayerEditHost {
public:
    explicit EditHost(T3DScene& scene) : m_scene(scene) {}
    TLayerView layerView() const override { return m_scene.layerView(); }
    // Refreshes the background transformation before mapping, so the result does not rest on a
    // matrix from before the last change.
    TIntPoint mapToBackground(int x, int y) override {
        m_scene.updateBackgroundTransformation();
        return m_scene.backgroundPixelsAt(x, y);
    }
    bool snapToGrid() const override { return m_scene.m_snapToGrid; }
    int gridSize() const override { return m_scene.m_gridSize; }
    T3DLayerList* editLayers() const override { return m_scene.m_layers; }
    // Hands out the scene's own matrix by reference, so whatever the drag writes to it changes the
    // scene at once.
    TProjectiveTransform& trackTransformation() override { return m_scene.m_layerTransformation; }
    void layerMouseDown(T3DBitmapLayer& layer, TMouseButton button, uint32_t shift, int x,
                        int y) override {
        emit m_scene.layerMouseDown(&layer, button, shift, x, y);
    }
    void layerMouseMove(T3DBitmapLayer& layer, uint32_t shift, int x, int y) override {
        emit m_scene.layerMouseMove(&layer, shift, x, y);
    }
    void layerMouseUp(T3DBitmapLayer& layer, TMouseButton button, uint32_t shift, int x,
                      int y) override {
        emit m_scene.layerMouseUp(&layer, button, shift, x, y);
    }
    void layerChanged() override { emit m_scene.layerChanged(); }
    void cancelObjectMenu() override { m_scene.m_objectMenuTag = 0; }

private:
    // Not owned: the scene has to outlive this host.
    T3DScene& m_scene;
};

} // namespace sc
