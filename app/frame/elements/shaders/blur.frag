#version 440
// One pass of a separable Gaussian blur: 33 taps along `delta` (one texel in the pass's
// direction), weighted by the normal curve of `sigma` texels and normalised, so a flat area
// keeps its colour. A sigma above about 5 texels is cut at 16 texels on each side.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 delta;
    float sigma;
};
layout(binding = 1) uniform sampler2D source;

void main() {
    vec4 sum = vec4(0.0);
    float total = 0.0;
    float s = max(sigma, 0.001);
    for (int i = -16; i <= 16; ++i) {
        float x = float(i);
        float w = exp(-0.5 * x * x / (s * s));
        sum += texture(source, qt_TexCoord0 + delta * x) * w;
        total += w;
    }
    fragColor = sum / total * qt_Opacity;
}
