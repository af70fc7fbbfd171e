#include "platform/cloud_renderer.h"

struct CloudRenderer::Impl {
    CloudSettings settings;
};

CloudRenderer::CloudRenderer(const CloudSettings &settings) : d(new Impl{settings}) {}
CloudRenderer::~CloudRenderer() { delete d; }
void CloudRenderer::generate(const WordFrequencies &) { throw CloudError("not built yet"); }
void CloudRenderer::toFile(const QString &) const { throw CloudError("not built yet"); }
QSize CloudRenderer::canvasSize() const { return {}; }
int CloudRenderer::placedWords() const { return 0; }
