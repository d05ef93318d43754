# The shells, the locale rebuild scope and the texts helper.
list(APPEND FRAME_SOURCES shell/LocaleRebuildScope.h shell/LocaleRebuildScope.cpp shell/Texts.h shell/Texts.cpp)
