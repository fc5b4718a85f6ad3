# One interface target carries the language level, warnings and Qt defines; every target links it.
add_library(lumo_options INTERFACE)
target_compile_features(lumo_options INTERFACE cxx_std_20)
target_compile_options(lumo_options INTERFACE -Wall -Wextra)
target_compile_definitions(lumo_options INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_KEYWORDS
    QT_USE_QSTRINGBUILDER
    QT_DISABLE_DEPRECATED_UP_TO=0x060400
)
