#pragma once
// Every widget kind of the widget model.
#include "Platform/Slate/SBox.h"
#include "Platform/Slate/SBoxPanel.h"
#include "Platform/Slate/SButton.h"
#include "Platform/Slate/SEditableTextBox.h"
#include "Platform/Slate/STextBlock.h"
#include "Platform/Slate/SWidget.h"
