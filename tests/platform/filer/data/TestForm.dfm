object StoredForm: TTestForm
  Title = 'From a resource'
  object Comp1: TTestComp
    Active = True
    OnChange = DoChange
  end
end
