#include "VorlekEditorWidgets.h"
