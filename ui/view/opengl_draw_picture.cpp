// The kept picture: a frame that repeats the last one is drawn once into a framebuffer and laid over the
// frames that follow as one quad.
#include "opengl_draw.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <algorithm>

// The picture is used only with a current context, framebuffer-object support, no depth or stencil
// test, and the blend set to source alpha over one minus source alpha with addition, since that
// blend is the only one the compositing in renderPicture and drawPicture reproduces.
bool OpenglDraw::pictureUsable() const {
    if (!QOpenGLContext::currentContext() || !QOpenGLFramebufferObject::hasOpenGLFramebufferObjects())
        return false;
    if (glIsEnabled(GL_DEPTH_TEST) || glIsEnabled(GL_STENCIL_TEST)) return false;
    GLint src = 0, dst = 0, srcA = 0, dstA = 0, eq = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcA);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dstA);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &eq);
    return src == GL_SRC_ALPHA && dst == GL_ONE_MINUS_SRC_ALPHA && srcA == GL_SRC_ALPHA &&
           dstA == GL_ONE_MINUS_SRC_ALPHA && eq == GL_FUNC_ADD;
}

// Plays the network into a multisampled framebuffer the size of the viewport, then resolves it
// into _picture, whose texture drawPicture lays over later frames.
void OpenglDraw::renderPicture(const GLint* viewport) {
    const QSize size(viewport[2], viewport[3]);
    // The frame's own target (not always framebuffer 0); making a framebuffer object may bind it.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    // Both framebuffers are remade when missing or resized. If either is invalid, both are freed
    // and nothing is drawn, and the frame's own binding is restored before returning.
    if (!_picture || _picture->size() != size) {
        freePicture();
        QOpenGLFramebufferObjectFormat sampled;
        // A negative sample count is raised to 0, which gives a framebuffer without multisampling.
        sampled.setSamples(std::max(0, format().samples()));
        sampled.setInternalTextureFormat(GL_RGBA8);
        _picture_samples = new QOpenGLFramebufferObject(size, sampled);
        QOpenGLFramebufferObjectFormat plain;
        plain.setInternalTextureFormat(GL_RGBA8);
        _picture = new QOpenGLFramebufferObject(size, plain);
        if (!_picture_samples->isValid() || !_picture->isValid()) freePicture();
        ctx->functions()->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        if (!_picture) return;
    }
    // Saves the blend and clear state and the viewport, which are restored once the frame's target
    // is bound again.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_VIEWPORT_BIT);
    _picture_samples->bind();
    glViewport(0, 0, size.width(), size.height());
    // Cleared to transparent black, so pixels the network leaves empty have alpha 0 and leave the
    // frame unchanged when laid over it.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Colours premultiplied by their alpha, alpha composed "over": the picture laid over the frame
    // with (1, 1 - alpha) gives what drawing the list directly gives.
    ctx->functions()->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                          GL_ONE_MINUS_SRC_ALPHA);
    playNetwork();
    // The blit resolves the multisampled samples into _picture, the framebuffer whose texture can
    // be sampled.
    QOpenGLFramebufferObject::blitFramebuffer(_picture, _picture_samples);
    ctx->functions()->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glPopAttrib();
}

// Callers must hold a valid _picture, since its texture is bound here without a check.
void OpenglDraw::drawPicture() {
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // With identity matrices, the quad from (-1, -1) to (1, 1) fills clip space, so the texture
    // maps texel for texel onto the viewport.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, _picture->texture());
    // Nearest filtering keeps one texel per pixel with no blur.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // REPLACE takes each texel as it is, ignoring the current colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The colours are already premultiplied by renderPicture's blend, so the source is taken at
    // one and the frame is scaled by one minus the picture's alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(-1, -1);
    glTexCoord2f(1, 0), glVertex2f(1, -1);
    glTexCoord2f(1, 1), glVertex2f(1, 1);
    glTexCoord2f(0, 1), glVertex2f(-1, 1);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    glFlush();
}

// Deletes both framebuffers and clears _picture_key along with them.
void OpenglDraw::freePicture() {
    delete _picture_samples;
    delete _picture;
    _picture_samples = nullptr;
    _picture = nullptr;
    _picture_key.clear();
}
