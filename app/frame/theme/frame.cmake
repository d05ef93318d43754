# The theme: palettes, variants, the theme builder and the QML singleton.
list(APPEND FRAME_SOURCES
  theme/Palettes.h theme/Palettes.cpp theme/ThemeVariant.h theme/ThemeVariant.cpp
  theme/AppTheme.h theme/AppTheme.cpp theme/Theme.h theme/Theme.cpp)
