object ConsumerForm: TConsumerForm
  Left = 0
  Top = 0
  Caption = 'KwLog consumer'
  ClientHeight = 120
  ClientWidth = 240
  Position = poScreenCenter
  object FaultButton: TButton
    Left = 40
    Top = 24
    Width = 160
    Height = 32
    Caption = 'Fault'
    TabOrder = 0
    OnClick = FaultButtonClick
  end
  object PackageFaultButton: TButton
    Left = 40
    Top = 64
    Width = 160
    Height = 32
    Caption = 'Fault in the package'
    TabOrder = 1
    OnClick = PackageFaultButtonClick
  end
  object ExceptionLog: TKwExceptionLog
    Active = True
    Formatting = kwlfXML
    ErrorDialog = edNone
    Formats = [lfDate, lfTime, lfPhysAddress, lfExceptionClassName, lfMessage, lfSourceLine]
    OnException = ExceptionLogException
  end
end
