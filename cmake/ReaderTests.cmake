# The tests of the code that reads outside bytes (files, network lines): the
# sanitized build builds and runs these alone, beside the fuzz targets.
# Names are <test folder>_<file>, as scanfiles_QjcFileTest.
set(ORV_READER_TESTS
  services_OptionsXmlDocumentTest
  scanimage_XYZimFileTest scanimage_XYZimTest scanimage_SimpleScanTest
  scanimage_AsciiPointsTest scanimage_ImageMaskTest scanimage_ZlibBlockTest scanimage_ScanParameterTest
  scanimage_MalformedReadersTest scanimage_SurveyPointsTest
  targets_TargetRecordTest targets_TargetTest
  registration_ReportReaderTest
  scanfiles_QjcFileTest scanfiles_QjsReaderTest scanfiles_CalibrationFileTest
  scanfiles_TargetListFileTest scanfiles_MalformedQjcTest scanfiles_MalformedQjsTest
  scanfiles_LineStoreTest scanfiles_ScanLoadDigestTest
  fitting_MeshIOTest
  plans_DXFReaderTest plans_DXFReaderPeerTest plans_PlanViewImageGeneratorTest plans_DXFNumberTest
  plans_DXFEntityStoreTest
  model_standards_StandardsTableFileTest model_standards_StandardsTableDataTest
  model_standards_StandardsFolderTest
  model_ModelReportReaderTest model_ModelReportQuickReadTest
  annotations_AnnotationFileTest
  bubble_BubbleHeaderTest bubble_BubbleCacheTest bubble_ViewSequenceFileTest
  app_WorkspaceSettingsTest
  cadlink_CadLinkTest
  view3d_ObjectsFileTest
)
