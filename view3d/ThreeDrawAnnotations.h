#pragma once
// The 3D views answer what the annotations and tie-ins ask of the model view
// they belong to (AnnotationViewHooks of the annotations library). Start-up
// installs the answers.

class AnnotationViewHooks;
class GenericListView;
class threeDrawClass_c;

// The views' answers, one object for the whole program.
AnnotationViewHooks& threeDrawAnnotationHooks();
// The components-browser list in which the view's annotations get their
// rows: the list of the view's model page, else the scene tree's node list
// of the view; null when the view has neither.
GenericListView* annotationBrowserList(threeDrawClass_c* view);
