document.getElementById("main").textContent = "Veltrisca";
