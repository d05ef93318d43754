#version 440
// The item's rectangle, placed as every other item is: its depth is what the quad is for.
layout(location = 0) in vec4 vertex;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
};

void main() {
    gl_Position = qt_Matrix * vertex;
}
